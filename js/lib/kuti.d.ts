// kuti: spells integers in kuti (ten million), lakh (one hundred thousand),
// hajar (one thousand) and shata (one hundred), on the kuti library compiled
// to WebAssembly.

/**
 * The spelling of `value`: "6 kuti 17 lakh 34 hajar 9 shata 2" for 61734902,
 * "" for zero and negative values.
 *
 * @param value A safe integer (Number.isSafeInteger), or a bigint in the
 *   signed 64-bit range.
 * @throws {RangeError} For a number that is not an integer (a fraction, NaN,
 *   an infinity) or is beyond ±(2^53 − 1), and for a bigint outside the
 *   signed 64-bit range.
 * @throws {TypeError} For any other type.
 */
export function spell(value: number | bigint): string;

/** The typed arrays whose values spellMany copies into WebAssembly at once. */
export type IntegerArray =
  | Int8Array
  | Uint8Array
  | Uint8ClampedArray
  | Int16Array
  | Uint16Array
  | Int32Array
  | Uint32Array
  | BigInt64Array
  | BigUint64Array;

/**
 * The spelling of each value, in order. A typed array of integers is copied
 * into the module's memory and spelt there in one go (a BigUint64Array value
 * above 2^63 − 1 is a RangeError); any other iterable is taken value by
 * value, with spell's errors, whose messages name the index.
 */
export function spellMany(values: IntegerArray | Iterable<number | bigint>): string[];

/**
 * The kuti program's whole job as a TransformStream of bytes: reads signed
 * decimal integers separated by white space and writes one numbered line for
 * each, "  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n" for a second number
 * 61734902. Numbers and labels carry across chunk edges; every complete line
 * is enqueued before the stream waits for the next chunk. The run ends at the
 * first token that is not a number: the readable side closes and a source
 * piped in is cancelled.
 *
 * @example (await fetch(url)).body!.pipeThrough(new SpellStream())
 */
export class SpellStream extends TransformStream<Uint8Array, Uint8Array> {
  constructor();
  /** The lines enqueued so far. */
  readonly lines: number;
}

/** The version of kuti, such as "1.2.0". */
export const version: string;

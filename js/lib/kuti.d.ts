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

/** How a SpellStream's run ended: SpellStream's `report`. */
export interface SpellStreamReport {
  /**
   * "end-of-input" where the input ended; "not-a-number" where a token that
   * is not a number ended the run.
   */
  readonly ending: 'end-of-input' | 'not-a-number';
  /** The lines enqueued. */
  readonly lines: number;
  /**
   * For "not-a-number": the offset of the token's first byte from the start
   * of the input, counted in bytes from 0; otherwise null.
   */
  readonly offset: number | null;
  /**
   * For "not-a-number": the token's first bytes, up to the white space or the
   * end of the input after it, at most 40; otherwise null.
   */
  readonly token: Uint8Array | null;
}

/** The options of SpellStream. */
export interface SpellStreamOptions {
  /**
   * A token that is not a number is an error: the readable side errors with
   * a NotANumberError once its reader has taken every line before it.
   * Without it (false, the default), the readable side closes there.
   */
  strict?: boolean;
}

/**
 * The kuti program's whole job as a TransformStream of bytes: reads signed
 * decimal integers separated by white space and writes one numbered line for
 * each, "  2. 6 kuti 17 lakh 34 hajar 9 shata 2\n" for a second number
 * 61734902. Numbers and labels carry across chunk edges; every complete line
 * is enqueued before the stream waits for the next chunk. The run ends at the
 * first token that is not a number, once the token's first bytes are read:
 * the readable side closes (or errors, with `strict`) and a source piped in
 * is cancelled.
 *
 * @example (await fetch(url)).body!.pipeThrough(new SpellStream())
 * @throws {TypeError} For options that are not an object, or a `strict`
 *   that is not a boolean.
 */
export class SpellStream extends TransformStream<Uint8Array, Uint8Array> {
  constructor(options?: SpellStreamOptions);
  /** The lines enqueued so far. */
  readonly lines: number;
  /**
   * How the run ended, once it has: at the end of the input or at a token
   * that is not a number (with `strict` too). Rejects with the stream's
   * error where the stream failed first (a chunk that is not a Uint8Array),
   * and with the reason where its readable side was cancelled or its
   * writable side aborted, in the engines that tell a TransformStream so
   * (Node.js 20 and later, today's browsers).
   */
  readonly report: Promise<SpellStreamReport>;
}

/**
 * The error of a SpellStream made with `{strict: true}` at a token that is
 * not a number, with the program's message: 'not a number at byte offset 4:
 * "x"', where the token's bytes outside printable ASCII, the quote and the
 * backslash are written \xNN.
 */
export class NotANumberError extends Error {
  readonly name: 'NotANumberError';
  /** The offset of the token's first byte from the start of the input, counted in bytes from 0. */
  readonly offset: number;
  /** The token's first bytes, up to the white space or the end of the input after it, at most 40. */
  readonly token: Uint8Array;
}

/** The version of kuti, such as "1.2.0". */
export const version: string;

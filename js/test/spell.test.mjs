// spell and spellMany against the plain-JavaScript model, and their errors.
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {runInNewContext} from 'node:vm';
import {describe, test} from 'node:test';

import * as kuti from '../lib/kuti.mjs';
import {modelSpell, randomInt64} from './model.mjs';

const {spell, spellMany} = kuti;
const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

// Each unit's edges and the values around them, the numbers' safe ends and
// the 64-bit ends.
function boundaryValues() {
  const values = new Set([0n, 1n, -1n, INT64_MIN, INT64_MIN + 1n, INT64_MAX, INT64_MAX - 1n]);
  for (let exponent = 1n; exponent <= 18n; exponent++) {
    const power = 10n ** exponent;
    for (const base of [power, 2n * power, 99n * power, 100000n * power]) {
      for (const near of [base - 1n, base, base + 1n]) {
        if (near >= INT64_MIN && near <= INT64_MAX) values.add(near);
      }
    }
  }
  for (const edge of [2n ** 53n - 1n, 2n ** 53n, 10n ** 12n, 10n ** 14n, 10n ** 17n - 1n]) values.add(edge);
  return [...values];
}

describe('spell', () => {
  test('gives the example of the documentation', () => {
    assert.equal(spell(61734902), '6 kuti 17 lakh 34 hajar 9 shata 2');
    assert.equal(spell(1000000000000n), '1 lakh kuti');
  });

  test('agrees with the model on unit boundaries, the 64-bit ends, zero and negatives', () => {
    for (const value of boundaryValues()) {
      assert.equal(spell(value), modelSpell(value), `spell(${value}n)`);
      if (value >= BigInt(Number.MIN_SAFE_INTEGER) && value <= BigInt(Number.MAX_SAFE_INTEGER)) {
        assert.equal(spell(Number(value)), modelSpell(value), `spell(${value})`);
      }
    }
  });

  test('agrees with the model on random values of every size', () => {
    for (const value of randomInt64(20000)) assert.equal(spell(value), modelSpell(value), `spell(${value}n)`);
  });

  test('gives the empty text for zero, negative zero and negative values', () => {
    for (const value of [0, -0, 0n, -1, -1n, Number.MIN_SAFE_INTEGER, INT64_MIN]) assert.equal(spell(value), '');
  });

  const errors = [
    [1.5, RangeError, /^The value 1\.5 is not an integer$/],
    [NaN, RangeError, /^The value NaN is not an integer$/],
    [Infinity, RangeError, /^The value Infinity is not an integer$/],
    [-Infinity, RangeError, /^The value -Infinity is not an integer$/],
    [2 ** 53, RangeError, /9007199254740992 is beyond Number\.MAX_SAFE_INTEGER.*pass it as a bigint/],
    [-(2 ** 60), RangeError, /is beyond Number\.MAX_SAFE_INTEGER.*pass it as a bigint/],
    [2n ** 63n, RangeError, /^The value 9223372036854775808n is outside the signed 64-bit range/],
    [INT64_MIN - 1n, RangeError, /^The value -9223372036854775809n is outside the signed 64-bit range/],
    ['12', TypeError, /^The "value" argument must be of type number or bigint\. Received type string \('12'\)$/],
    [null, TypeError, /must be of type number or bigint\. Received null$/],
    [undefined, TypeError, /Received undefined$/],
    [{}, TypeError, /Received an instance of Object$/],
    [new Number(5), TypeError, /Received an instance of Number$/],
    [true, TypeError, /Received type boolean \(true\)$/],
    [Symbol('s'), TypeError, /Received type symbol/],
  ];
  for (const [value, type, message] of errors) {
    test(`throws a ${type.name} for ${typeof value === 'symbol' ? 'a symbol' : String(value)}`, () => {
      assert.throws(() => spell(value), (error) => error instanceof type && message.test(error.message));
    });
  }
});

describe('spellMany', () => {
  // Each typed array kind with its own extremes and a few values between.
  const kinds = [
    [Int8Array, [-128, -1, 0, 1, 99, 100, 127]],
    [Uint8Array, [0, 1, 99, 100, 101, 255]],
    [Uint8ClampedArray, [0, 100, 255]],
    [Int16Array, [-32768, -1, 0, 999, 1000, 32767]],
    [Uint16Array, [0, 999, 1000, 65535]],
    [Int32Array, [-(2 ** 31), -1, 0, 99999, 100000, 9999999, 10000000, 2 ** 31 - 1]],
    [Uint32Array, [0, 10000000, 2 ** 32 - 1]],
    [BigInt64Array, [INT64_MIN, -1n, 0n, 10n ** 7n, 10n ** 12n, INT64_MAX]],
    [BigUint64Array, [0n, 1n, 10n ** 18n, INT64_MAX]],
  ];
  for (const [Type, values] of kinds) {
    test(`spells a ${Type.name} in one go`, () => {
      const array = Type.from(values);
      assert.deepEqual(spellMany(array), [...array].map(modelSpell));
    });
  }

  test('spells a typed array larger than one batch, and a view into a larger buffer', () => {
    const values = BigInt64Array.from(randomInt64(200001));
    assert.deepEqual(spellMany(values), [...values].map(modelSpell));
    const view = new Int32Array(values.buffer, 8, 1001);
    assert.deepEqual(spellMany(view), [...view].map(modelSpell));
  });

  test('leaves spell right after it moved the module\'s areas, and after a failed batch', () => {
    // spell keeps where the output area is; a batch of spellMany moves it
    // (and may grow the memory) the first time it needs more room.
    const values = [61734902n, 9223372036854775807n, 38215n];
    const check = () => {
      for (const value of values) assert.equal(spell(value), modelSpell(value), `spell(${value}n)`);
    };
    check();
    const many = BigInt64Array.from(randomInt64(5000));
    assert.deepEqual(spellMany(many), [...many].map(modelSpell));
    check();
    const tooLarge = new BigUint64Array([1n, 2n ** 64n - 1n]);
    assert.throws(() => spellMany(tooLarge), RangeError);
    check();
  });

  test("takes a typed array's values from the array itself, whatever properties it carries", () => {
    // Each array holds 2 values; the values spelt before it leave other
    // values in the module's input area, which a length taken from a
    // property would read.
    const tampered = [
      ['a length of its own', () => Object.defineProperty(new Int32Array([7, 100000]), 'length', {value: 5})],
      ['a length of its own on a BigInt64Array', () => Object.defineProperty(new BigInt64Array([7n, 100000n]), 'length', {value: 1500})],
      ['another tag', () => Object.defineProperty(new Int32Array([7, 100000]), Symbol.toStringTag, {value: 'BigInt64Array'})],
      ['another constructor', () => Object.defineProperty(new Int16Array([7, 1000]), 'constructor', {value: Int8Array})],
      ['a subarray of its own', () => Object.assign(new Uint16Array([7, 1000]), {subarray: () => new Uint16Array([1, 2, 3])})],
      ['a buffer of its own', () => Object.defineProperty(new Uint32Array([7, 100000]), 'buffer', {value: new ArrayBuffer(64)})],
      ['a view into a larger buffer', () => new Int32Array(Int32Array.of(5, 7, 100000, 9).buffer, 4, 2)],
    ];
    for (const [label, make] of tampered) {
      spellMany(BigInt64Array.from({length: 2000}, (_, i) => BigInt(i) * 99991n));
      const values = make();
      // Its values as the array's own iterator gives them, which reads its
      // internal slots.
      const real = [...Object.getPrototypeOf(Int8Array.prototype).values.call(values)];
      assert.deepEqual(spellMany(values), real.map(modelSpell), label);
      assert.equal(real.length, 2, label);
    }
  });

  test('spells typed arrays made in another realm', () => {
    const made = runInNewContext('[new Int32Array([7, 100000]), new BigUint64Array([10000000n]), new Uint8ClampedArray([255])]');
    assert.deepEqual(Array.from(made, (values) => spellMany(values)), [['7', '1 lakh'], ['1 kuti'], ['2 shata 55']]);
  });

  test('gives an empty array for a typed array whose buffer is detached', () => {
    const values = new Int32Array([7, 100000]);
    structuredClone(values.buffer, {transfer: [values.buffer]});
    assert.deepEqual(spellMany(values), []);
  });

  test('gives an empty array for an empty input', () => {
    assert.deepEqual(spellMany(new BigInt64Array(0)), []);
    assert.deepEqual(spellMany([]), []);
  });

  test('names the index of a BigUint64Array value above the signed range', () => {
    const values = new BigUint64Array(70000);
    values[65537] = 2n ** 63n;
    assert.throws(
      () => spellMany(values),
      (error) => error instanceof RangeError && /^The value at index 65537 9223372036854775808n is outside/.test(error.message),
    );
  });

  test('takes any other iterable value by value', () => {
    assert.deepEqual(spellMany([38215, 61734902n, -4]), ['38 hajar 2 shata 15', '6 kuti 17 lakh 34 hajar 9 shata 2', '']);
    assert.deepEqual(spellMany(new Set([100, 100000])), ['1 shata', '1 lakh']);
    assert.deepEqual(spellMany((function* () { yield 1n; yield 2; })()), ['1', '2']);
    assert.deepEqual(spellMany(new Float64Array([7, 1e7])), ['7', '1 kuti']);
  });

  test("gives spell's errors, naming the index", () => {
    assert.throws(() => spellMany([1, 2, 2.5]), {name: 'RangeError', message: 'The value at index 2 2.5 is not an integer'});
    assert.throws(() => spellMany([1, '2']), {
      name: 'TypeError',
      message: "The value at index 1 must be of type number or bigint. Received type string ('2')",
    });
    assert.throws(() => spellMany(new Float32Array([1, 0.5])), /index 1 0\.5 is not an integer/);
    assert.throws(() => spellMany([2n ** 64n]), /index 0 18446744073709551616n is outside the signed 64-bit range/);
  });

  for (const [label, values] of [
    ['a number', 5],
    ['null', null],
    ['a string', '12'],
    ['a plain object', {length: 1, 0: 1}],
    ['a DataView', new DataView(new ArrayBuffer(8))],
  ]) {
    test(`throws a TypeError for ${label}`, () => {
      assert.throws(() => spellMany(values), (error) =>
        error instanceof TypeError && /^The "values" argument must be an iterable of numbers and bigints\./.test(error.message));
    });
  }
});

test('the CommonJS module gives the same functions and version', () => {
  const required = createRequire(import.meta.url)('../lib/kuti.cjs');
  assert.deepEqual(Object.keys(required).sort(), Object.keys(kuti).sort());
  assert.equal(required.version, kuti.version);
  const values = BigInt64Array.from(randomInt64(1000));
  assert.deepEqual(required.spellMany(values), spellMany(values));
  assert.equal(required.spell(61734902), spell(61734902));
});

test('version is the project\'s, from CMakeLists.txt', async () => {
  const {readFile} = await import('node:fs/promises');
  const cmake = await readFile(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  assert.equal(kuti.version, /project\(kuti VERSION (\d+\.\d+\.\d+)/.exec(cmake)[1]);
  const packageJson = JSON.parse(await readFile(new URL('../package.json', import.meta.url), 'utf8'));
  assert.equal(packageJson.version, kuti.version);
});

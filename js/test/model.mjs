// An independent spelling in plain JavaScript, on bigints, for the tests and
// the benchmark: what the package must give, written from the rules alone.
// A value below one kuti (10^7) is spelt in lakh, hajar, shata and the rest;
// a larger one as its kuti count, spelt that way with no kuti of its own,
// then "kuti", then the rest below one kuti. Zero parts are left out; zero
// and negative values give "".
function belowKuti(value, parts) {
  const lakh = value / 100000n;
  const hajar = (value / 1000n) % 100n;
  const shata = (value / 100n) % 10n;
  const rest = value % 100n;
  if (lakh > 0n) parts.push(`${lakh} lakh`);
  if (hajar > 0n) parts.push(`${hajar} hajar`);
  if (shata > 0n) parts.push(`${shata} shata`);
  if (rest > 0n) parts.push(`${rest}`);
}

export function modelSpell(value) {
  const v = BigInt(value);
  if (v <= 0n) return '';
  const parts = [];
  const kuti = v / 10000000n;
  if (kuti > 0n) {
    belowKuti(kuti, parts);
    parts.push('kuti');
  }
  belowKuti(v % 10000000n, parts);
  return parts.join(' ');
}

// The program's line for the `number`th value: its label right-aligned in
// three columns, a full stop, and the spelling after a space when there is one.
export function modelLine(number, value) {
  const text = modelSpell(value);
  return `${String(number).padStart(3)}.${text === '' ? '' : ` ${text}`}`;
}

// A fixed sequence of pseudo-random 64-bit values (xorshift64*), so that a
// failure shows again on the next run.
export function* randomInt64(count, seed = 0x9e3779b97f4a7c15n) {
  let state = seed;
  const mask = (1n << 64n) - 1n;
  for (let i = 0; i < count; i++) {
    state ^= state >> 12n;
    state ^= (state << 25n) & mask;
    state ^= state >> 27n;
    const word = (state * 0x2545f4914f6cdd1dn) & mask;
    // Every size of value, not only the 19-digit ones most words make.
    const bits = BigInt(i % 64) + 1n;
    yield BigInt.asIntN(64, BigInt.asIntN(64, word >> (64n - bits)) * (i % 3 === 0 ? -1n : 1n));
  }
}

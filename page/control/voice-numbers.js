// Numbers as people say them, one to one hundred: "twelve", "forty five"
// (also "forty-five": normalising turns the hyphen into a space), "a
// hundred". No DOM: the grammar compiles the spellings into its patterns.

const UNITS = ['one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine'];
const TEENS = ['ten', 'eleven', 'twelve', 'thirteen', 'fourteen', 'fifteen', 'sixteen', 'seventeen', 'eighteen', 'nineteen'];
const TENS = ['twenty', 'thirty', 'forty', 'fifty', 'sixty', 'seventy', 'eighty', 'ninety'];

function spelled() {
  const table = {};
  UNITS.forEach((w, i) => {
    table[w] = i + 1;
  });
  TEENS.forEach((w, i) => {
    table[w] = i + 10;
  });
  TENS.forEach((tens, i) => {
    table[tens] = (i + 2) * 10;
    UNITS.forEach((unit, j) => {
      table[`${tens} ${unit}`] = (i + 2) * 10 + j + 1;
    });
  });
  for (const w of ['hundred', 'a hundred', 'one hundred']) table[w] = 100;
  return Object.freeze(table);
}

// Every spelling of one to one hundred, with its value.
export const NUMBER_WORDS = spelled();

// The spellings a pattern's N accepts besides digits: all of them, and "a"
// (one) where it reads naturally ("rest a minute").
export const COUNT_WORDS = Object.freeze(Object.keys(NUMBER_WORDS));
export const DURATION_WORDS = Object.freeze(['a', ...COUNT_WORDS]);

// Digits as a decimal number, "a" as one, or a spelling of one to one
// hundred; null for anything else.
export function numberOf(word) {
  if (/^\d+$/.test(word)) return Number(word);
  if (word === 'a') return 1;
  return Object.hasOwn(NUMBER_WORDS, word) ? NUMBER_WORDS[word] : null;
}

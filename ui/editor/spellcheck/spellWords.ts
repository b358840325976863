/** A word to check: its text and its offsets in the text it was found in. */
export interface SpellWord {
  word: string;
  start: number;
  end: number;
}

const LETTER = "a-zA-Z\\u00C0-\\u024F";
const CANDIDATE = new RegExp(`[${LETTER}0-9]+(?:'[${LETTER}]+)*`, "g");
const HAS_DIGIT = /[0-9]/;
const HAS_LETTER = new RegExp(`[${LETTER}]`);
const SCHEME = /^https?:\/\//i;

/**
 * The words of a text that spell checking looks at: letters (Latin and its extensions),
 * digits and inner apostrophes, without single characters, words with digits, the word
 * right after a web address's scheme, and the words touching an "@".
 */
export function findSpellWords(text: string): SpellWord[] {
  const words: SpellWord[] = [];
  for (const match of text.matchAll(CANDIDATE)) {
    const word = match[0];
    const start = match.index!;
    const end = start + word.length;
    if (word.length === 1 || HAS_DIGIT.test(word) || !HAS_LETTER.test(word)) continue;
    if (SCHEME.test(text.slice(Math.max(0, start - 8), end))) continue;
    if (text.slice(Math.max(0, start - 1), end + 1).includes("@")) continue;
    words.push({ word, start, end });
  }
  return words;
}

import nspell from "nspell";
import { readUserDictionary, writeUserDictionary } from "./userDictionary";

type Checker = ReturnType<typeof nspell>;

export const AFFIX_URL = "/dictionaries/en.aff";
export const WORDS_URL = "/dictionaries/en.dic";
const MAX_SUGGESTIONS = 5;

/** Spelling state of this interface: the dictionary, the ignore list and the user's words. */
const speller = {
  checker: null as Checker | null,
  loading: null as Promise<Checker | null> | null,
  failed: false,
  ignored: new Set<string>(),
  userWords: null as Set<string> | null,
  /** Verdicts per word as written; cleared whenever a list or the dictionary changes. */
  verdicts: new Map<string, boolean>(),
  generation: 0,
};

function changed(): void {
  speller.verdicts.clear();
  speller.generation += 1;
}

/** Raised whenever a verdict may have changed; cached checks of an older generation are stale. */
export function spellGeneration(): number {
  return speller.generation;
}

function userWords(): Set<string> {
  if (!speller.userWords) speller.userWords = new Set(readUserDictionary());
  return speller.userWords;
}

/** Runs a heavy step when the interface is idle, so it does not hold up typing. */
function whenIdle<T>(work: () => T): Promise<T> {
  return new Promise((resolve, reject) => {
    const run = () => {
      try {
        resolve(work());
      } catch (error) {
        reject(error);
      }
    };
    if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(run, { timeout: 1000 });
    else setTimeout(run, 0);
  });
}

/** Loads the dictionary once per interface; a failure is not retried until the interface reloads. */
export function loadDictionary(fetcher: typeof fetch = (...args) => fetch(...args)): Promise<Checker | null> {
  if (speller.checker) return Promise.resolve(speller.checker);
  if (speller.failed) return Promise.resolve(null);
  if (speller.loading) return speller.loading;
  speller.loading = (async () => {
    try {
      const [affix, words] = await Promise.all([fetcher(AFFIX_URL), fetcher(WORDS_URL)]);
      if (!affix.ok || !words.ok) throw new Error(`Dictionary fetch failed: aff=${affix.status} dic=${words.status}`);
      const [affText, dicText] = await Promise.all([affix.text(), words.text()]);
      speller.checker = await whenIdle(() => nspell(affText, dicText));
    } catch (error) {
      speller.failed = true;
      console.error("[spellcheck] Failed to load dictionary:", error);
    }
    const checker = speller.checker;
    if (checker) for (const word of userWords()) checker.add(word);
    else userWords();
    speller.loading = null;
    changed();
    return checker;
  })();
  return speller.loading;
}

/** True once a load has succeeded or failed. */
export function dictionaryAttemptFinished(): boolean {
  return speller.checker !== null || speller.failed;
}

export function isWordCorrect(word: string): boolean {
  const cached = speller.verdicts.get(word);
  if (cached !== undefined) return cached;
  const lower = word.toLowerCase();
  const verdict =
    speller.ignored.has(lower) || userWords().has(lower) || !speller.checker ? true : speller.checker.correct(word);
  speller.verdicts.set(word, verdict);
  return verdict;
}

export function suggestionsFor(word: string): string[] {
  return speller.checker ? speller.checker.suggest(word).slice(0, MAX_SUGGESTIONS) : [];
}

/** Ignored until the interface reloads. */
export function ignoreWord(word: string): void {
  speller.ignored.add(word.toLowerCase());
  changed();
}

/** Kept in the user's dictionary in local storage, and known to the checker from now on. */
export function addWordToDictionary(word: string): void {
  const lower = word.toLowerCase();
  const words = userWords();
  words.add(lower);
  speller.ignored.delete(lower);
  writeUserDictionary(words);
  speller.checker?.add(lower);
  changed();
}

/** Editors in tests check against no dictionary instead of fetching one. */
export function skipDictionaryForTests(): void {
  speller.failed = true;
}

/** Forgets everything; for tests. */
export function resetSpellerForTests(checker: Checker | null = null): void {
  speller.checker = checker;
  speller.loading = null;
  speller.failed = false;
  speller.ignored = new Set();
  speller.userWords = null;
  changed();
}

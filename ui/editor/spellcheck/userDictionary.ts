export const USER_DICTIONARY_KEY = "velmor:user-dictionary";

/** Reads the user's words from local storage: lower-cased, de-duplicated, in the order first added. */
export function readUserDictionary(storage: Pick<Storage, "getItem"> | null = safeLocalStorage()): string[] {
  try {
    const raw = storage?.getItem(USER_DICTIONARY_KEY);
    if (raw === null || raw === undefined) return [];
    const value: unknown = JSON.parse(raw);
    const record = value as { version?: unknown; words?: unknown } | null;
    if (
      typeof record !== "object" ||
      record === null ||
      Array.isArray(record) ||
      typeof record.version !== "number" ||
      record.version > 1 ||
      !Array.isArray(record.words)
    ) {
      console.warn("[spellcheck] Invalid user dictionary shape, ignoring.");
      return [];
    }
    const words: string[] = [];
    const seen = new Set<string>();
    for (const entry of record.words) {
      if (typeof entry !== "string" || entry === "") continue;
      const word = entry.toLowerCase();
      if (seen.has(word)) continue;
      seen.add(word);
      words.push(word);
    }
    return words;
  } catch {
    console.warn("[spellcheck] Failed to load user dictionary.");
    return [];
  }
}

export function writeUserDictionary(words: Iterable<string>, storage: Pick<Storage, "setItem"> | null = safeLocalStorage()): void {
  try {
    if (!storage) throw new Error("no local storage");
    storage.setItem(USER_DICTIONARY_KEY, JSON.stringify({ version: 1, words: [...words] }));
  } catch {
    console.warn("[spellcheck] Failed to save user dictionary.");
  }
}

function safeLocalStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

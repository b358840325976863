import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject, type RefObject } from "react";
import type { PageEditorHandle } from "../../editor";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import type { PageSummary } from "../shared/listModel";

export const SEARCH_DEBOUNCE_MS = 200;
export const IN_NOTE_MATCH_LIMIT = 100;
const EDITOR_WAIT_FRAMES = 21;

export interface SearchResult extends PageSummary {
  matchCount: number;
  snippet?: string | null;
}

export interface InNoteMatch {
  from: number;
  to: number;
  snippet: string;
  snippetMatchStart: number;
  snippetMatchEnd: number;
}

interface OpenPageLike {
  id: string;
  content?: unknown;
}

export interface UseSidebarSearchOptions {
  vaultRoot: string | null;
  hasVault: boolean;
  isVaultModalOpen: boolean;
  currentPage: OpenPageLike | null;
  currentPageSource: "active" | "trash" | null;
  currentPageRef: MutableRefObject<OpenPageLike | null>;
  pageEditorRef: RefObject<PageEditorHandle | null>;
  pageListRef: RefObject<HTMLElement | null>;
  markVaultReconnect: (error: BackendError) => void;
  handleSelectPage: (pageId: string) => Promise<unknown>;
}

/** Resolves once `ready` holds, checking once per animation frame; false after 21 checks. */
function waitForFrames(ready: () => boolean, isStale: () => boolean = () => false): Promise<boolean> {
  return new Promise((resolve) => {
    let checks = 0;
    const check = () => {
      if (isStale()) return resolve(false);
      if (ready()) return resolve(true);
      if (++checks >= EDITOR_WAIT_FRAMES) return resolve(false);
      requestAnimationFrame(check);
    };
    check();
  });
}

/** The sidebar's search: Control-F, the debounced native search and the matches in the open note. */
export function useSidebarSearch(options: UseSidebarSearchOptions) {
  const latest = useRef(options);
  latest.current = options;
  const [search, setSearch] = useState("");
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchResults, setSearchResults] = useState<SearchResult[]>([]);
  const [currentPageMatches, setCurrentPageMatches] = useState<InNoteMatch[]>([]);
  const [isSearching, setIsSearching] = useState(false);
  const [searchError, setSearchError] = useState<string | null>(null);
  const searchInputRef = useRef<HTMLInputElement | null>(null);

  const { vaultRoot, hasVault, currentPage, currentPageSource } = options;
  const showSearch = hasVault && searchOpen;
  const query = search.trim();
  const hasSearchQuery = query !== "";
  const currentSearchPageId = currentPage && currentPageSource === "active" ? currentPage.id : null;

  const focusField = useCallback(() => {
    requestAnimationFrame(() => searchInputRef.current?.focus());
  }, []);

  const openSearch = useCallback(() => {
    setSearchOpen(true);
    focusField();
  }, [focusField]);

  const closeSearch = useCallback(() => {
    setSearchOpen(false);
    setSearch("");
    setSearchResults([]);
    setCurrentPageMatches([]);
  }, []);

  // Control-F (Command-F on macOS) anywhere in the window; always swallowed.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.key.toLowerCase() !== "f") return;
      event.preventDefault();
      const o = latest.current;
      if (!o.hasVault || o.isVaultModalOpen) return;
      setSearchOpen(true);
      focusField();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [focusField]);

  const handleSearchKeyDown = useCallback((event: React.KeyboardEvent<HTMLInputElement>) => {
    if ((event.metaKey || event.ctrlKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "a") {
      event.preventDefault();
      event.currentTarget.select();
    }
  }, []);

  // The native search, 200 ms after the last change; only the answer for the latest text counts.
  useEffect(() => {
    if (!vaultRoot || !searchOpen || !query) {
      setSearchResults((prev) => (prev.length ? [] : prev));
      setIsSearching(false);
      setSearchError(null);
      return;
    }
    let stale = false;
    setIsSearching(true);
    setSearchError(null);
    const timer = window.setTimeout(() => {
      invoke<SearchResult[]>("search_pages", { query }).then(
        (results) => {
          if (stale) return;
          setSearchResults(results);
          setIsSearching(false);
        },
        (reason) => {
          if (stale) return;
          const error = normalizeBackendError(reason);
          latest.current.markVaultReconnect(error);
          setSearchResults([]);
          setIsSearching(false);
          setSearchError(error.message);
        },
      );
    }, SEARCH_DEBOUNCE_MS);
    return () => {
      stale = true;
      window.clearTimeout(timer);
    };
  }, [vaultRoot, searchOpen, query]);

  // Matches inside the open note, once the editor shows it. While the search is open the editor
  // reads the note's text ahead, so no key waits for a long note to be read whole.
  const currentContent = currentPage?.content;
  useEffect(() => {
    if (!showSearch || !currentSearchPageId || !query) {
      setCurrentPageMatches((prev) => (prev.length ? [] : prev));
    }
    if (!showSearch || !currentSearchPageId) return;
    let superseded = false;
    const editorShows = () => latest.current.pageEditorRef.current?.getPageId() === currentSearchPageId;
    void waitForFrames(editorShows, () => superseded).then((ready) => {
      if (superseded) return;
      if (!query) {
        if (ready) latest.current.pageEditorRef.current?.prepareQueryMatches();
        return;
      }
      if (!ready) {
        setCurrentPageMatches([]);
        return;
      }
      const matches = latest.current.pageEditorRef.current?.getQueryMatches(query, IN_NOTE_MATCH_LIMIT) ?? [];
      setCurrentPageMatches(matches as InNoteMatch[]);
    });
    return () => {
      superseded = true;
    };
  }, [showSearch, query, currentSearchPageId, currentPageSource, currentContent]);

  const handleSearchResultClick = useCallback(
    async (pageId: string) => {
      const remembered = query;
      await latest.current.handleSelectPage(pageId);
      if (!remembered) return;
      const ready = await waitForFrames(
        () =>
          latest.current.currentPageRef.current?.id === pageId &&
          latest.current.pageEditorRef.current?.getPageId() === pageId,
      );
      if (ready) latest.current.pageEditorRef.current?.focusFirstMatch(remembered);
    },
    [query],
  );

  const handleCurrentMatchClick = useCallback((match: InNoteMatch) => {
    const o = latest.current;
    const editor = o.pageEditorRef.current;
    const open = o.currentPageRef.current;
    if (!editor || !open || o.currentPageSource !== "active" || editor.getPageId() !== open.id) return;
    editor.focusMatchRange(match.from, match.to);
  }, []);

  // The list switches between tree and results without a frame of the old content.
  const firstRun = useRef(true);
  useEffect(() => {
    if (firstRun.current) {
      firstRun.current = false;
      return;
    }
    const list = latest.current.pageListRef.current;
    if (!list) return;
    list.style.opacity = "0";
    list.style.transition = "none";
    const frame = requestAnimationFrame(() => {
      list.style.opacity = "";
      list.style.transition = "";
    });
    return () => cancelAnimationFrame(frame);
  }, [showSearch]);

  const otherPageSearchResults = useMemo(
    () => (showSearch ? searchResults.filter((result) => result.id !== currentSearchPageId) : []),
    [showSearch, searchResults, currentSearchPageId],
  );
  const hasSearchResults = hasSearchQuery
    ? currentSearchPageId
      ? searchResults.length > 0 || currentPageMatches.length > 0
      : otherPageSearchResults.length > 0
    : false;

  return {
    search,
    setSearch,
    searchOpen,
    searchResults,
    setSearchResults,
    currentPageMatches,
    isSearching,
    searchError,
    showSearch,
    hasSearchQuery,
    currentSearchPageId,
    otherPageSearchResults,
    hasSearchResults,
    openSearch,
    closeSearch,
    handleSearchKeyDown,
    handleSearchResultClick,
    handleCurrentMatchClick,
    searchInputRef,
  };
}

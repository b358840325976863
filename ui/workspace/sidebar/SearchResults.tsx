import { memo } from "react";
import type { GetHoverTooltipTriggerProps } from "../menus/hoverTooltip";
import { formatTimestampsTooltip } from "../shared/format";
import { PageIcon } from "./SidebarRows";
import type { InNoteMatch, SearchResult } from "./useSidebarSearch";

/** Highlights [start, end) of a text, both clamped into it. */
export function SearchSnippet({ text, start, end }: { text: string; start: number; end: number }) {
  const from = Math.min(Math.max(start, 0), text.length);
  const to = Math.min(Math.max(end, from), text.length);
  return (
    <>
      {text.slice(0, from)}
      <span className="search-snippet-hit">{text.slice(from, to)}</span>
      {text.slice(to)}
    </>
  );
}

/** Highlights the first case-insensitive occurrence of the trimmed query; plain text without one. */
export function QuerySnippet({ text, query }: { text: string; query: string }) {
  const needle = query.trim().toLowerCase();
  const at = needle ? text.toLowerCase().indexOf(needle) : -1;
  if (at < 0) return <>{text}</>;
  return <SearchSnippet text={text} start={at} end={at + needle.length} />;
}

export const matchCountText = (count: number) => `${count} ${count === 1 ? "match" : "matches"}`;

export interface SearchResultsProps {
  query: string;
  isSearching: boolean;
  searchError: string | null;
  searchResults: readonly SearchResult[];
  otherPageSearchResults: readonly SearchResult[];
  currentPageMatches: readonly InNoteMatch[];
  currentSearchPageId: string | null;
  currentPageId: string | null;
  hasSearchResults: boolean;
  isVaultModalOpen: boolean;
  onResultClick: (pageId: string) => void;
  onMatchClick: (match: InNoteMatch) => void;
  getHoverTooltipTriggerProps: GetHoverTooltipTriggerProps;
}

export const SearchResults = memo(function SearchResults(props: SearchResultsProps) {
  const { isSearching, searchError, hasSearchResults, isVaultModalOpen: disabled } = props;
  if (isSearching && !hasSearchResults) return <div className="empty">Searching…</div>;
  if (!isSearching && searchError) return <div className="empty">{searchError}</div>;
  if (!isSearching && !hasSearchResults) return <div className="empty">No results.</div>;
  const showCurrent = props.currentSearchPageId !== null;
  return (
    <div className="search-results">
      {showCurrent ? (
        <>
          <div className="search-group-label">In current note</div>
          {props.currentPageMatches.length === 0 ? (
            <div className="empty search-group-empty">No matches.</div>
          ) : (
            props.currentPageMatches.map((match, index) => (
              // Keyed by place: the rows of the next key's matches reuse these instead of being made anew.
              <div className="page-row page-row--search-match" key={index}>
                <span className="search-match-index">{index + 1}</span>
                <button type="button" className="page-row-main page-row-main--stack" disabled={disabled} onClick={() => props.onMatchClick(match)}>
                  <span className="search-snippet">
                    <SearchSnippet text={match.snippet} start={match.snippetMatchStart} end={match.snippetMatchEnd} />
                  </span>
                </button>
              </div>
            ))
          )}
        </>
      ) : null}
      <div className="search-group-label">{showCurrent ? "Other notes" : "Notes"}</div>
      {props.otherPageSearchResults.length === 0 ? (
        <div className="empty search-group-empty">No matches.</div>
      ) : (
        props.otherPageSearchResults.map((result) => (
          <div
            key={result.id}
            className={result.id === props.currentPageId ? "page-row page-row--search-page active" : "page-row page-row--search-page"}
            {...props.getHoverTooltipTriggerProps(formatTimestampsTooltip(result.createdAt, result.updatedAt), { placement: "right" })}
          >
            <span className="page-row-icon">
              <PageIcon />
            </span>
            <button type="button" className="page-row-main page-row-main--stack" disabled={disabled} onClick={() => props.onResultClick(result.id)}>
              <span className="search-page-title-row">
                <span className="page-title">{result.title || "Untitled"}</span>
                <span className="search-match-count">{matchCountText(result.matchCount)}</span>
              </span>
              {result.snippet ? (
                <span className="search-snippet">
                  <QuerySnippet text={result.snippet} query={props.query} />
                </span>
              ) : null}
            </button>
          </div>
        ))
      )}
    </div>
  );
});

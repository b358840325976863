import { describe, expect, it } from "vitest";
import { vaultIntegrityTexts } from "./integrityTexts";

const ID = "00000000-0000-4000-8000-000000000002";
const ORDER = "/v/.app/page-order.json";
const TRASH_ORDER = "/v/.app/trash-order.json";

describe("the integrity banner's texts", () => {
  it.each([
    {
      // What turning sync off left behind: a note trashed while sync was on, still among the notes.
      issues: [{ kind: "order_cross_check", path: ORDER, message: `Page ID appears in both active and trash orders: ${ID}` }],
      summary: "1 problem was found in this folder's files.",
      detail: `${ID}.json: listed both among the notes and in the trash (${ORDER})`,
    },
    {
      issues: [{ kind: "page_order_membership", path: ORDER, message: `Active page missing from page-order index: ${ID}` }],
      summary: "1 problem was found in this folder's files.",
      detail: `${ID}.json: a note the note order does not list (${ORDER})`,
    },
    {
      issues: [
        { kind: "trash_order_membership", path: TRASH_ORDER, message: `Stale trash order ID missing from trash dir: ${ID}` },
        { kind: "trash_order_membership", path: TRASH_ORDER, message: `Trashed page missing from trash-order index: ${ID}` },
      ],
      summary: "2 problems were found in this folder's files.",
      detail: `${ID}.json: listed in the trash order, but not in the trash (${TRASH_ORDER})`,
    },
    {
      issues: [{ kind: "trash_order", path: TRASH_ORDER, message: "Missing file" }],
      summary: "1 problem was found in this folder's files.",
      detail: `${TRASH_ORDER}: Missing file`,
    },
    {
      issues: [{ kind: "active_page", path: `/v/velmor_pages/${ID}.json`, message: "Parse failed: EOF" }],
      summary: "1 invalid file was skipped while loading this folder.",
      detail: `/v/velmor_pages/${ID}.json: Parse failed: EOF`,
    },
    {
      issues: [
        { kind: "folder", path: "/v/.app/folders/a.json", message: "Read file failed: denied" },
        { kind: "trashed_page", path: "/v/.app/trash/b.json", message: "Parse failed: x" },
      ],
      summary: "2 invalid files were skipped while loading this folder.",
      detail: "/v/.app/folders/a.json: Read file failed: denied",
    },
    {
      issues: [
        { kind: "active_page", path: "/v/velmor_pages/a.json", message: "Parse failed: x" },
        { kind: "order_cross_check", path: ORDER, message: `Page ID appears in both active and trash orders: ${ID}` },
      ],
      summary: "2 problems were found in this folder's files.",
      detail: "/v/velmor_pages/a.json: Parse failed: x",
    },
  ])("$summary / $detail", ({ issues, summary, detail }) => {
    expect(vaultIntegrityTexts(issues)).toEqual({ summary, detail });
  });

  it("has no detail without issues", () => {
    expect(vaultIntegrityTexts([]).detail).toBeNull();
  });
});

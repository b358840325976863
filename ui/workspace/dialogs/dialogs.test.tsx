import { cleanup, fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { imageHealthReasonLabel } from "../shared/format";
import { imageIssueMetaText, trashPurgeTexts } from "./dialogTexts";
import { Modal } from "./Modal";
import { ModalHost, type ModalHostProps } from "./ModalHost";
import { VersionHistoryModal } from "./VersionHistoryModal";

afterEach(cleanup);

describe("permanent-delete texts", () => {
  const folders = [{ id: "f1", name: "Ideas" }];
  const pages = [
    { id: "p1", title: "" },
    { id: "p2", title: "Plan" },
  ];
  test.each([
    ["all, one folder", { kind: "all" } as const, folders, [], 'Empty trash?|1 item will be permanently deleted. This action cannot be undone.|Empty'],
    ["all, three items", { kind: "all" } as const, folders, pages, "Empty trash?|3 items will be permanently deleted. This action cannot be undone.|Empty"],
    ["a page without a title", { kind: "single", entity: "page", id: "p1" } as const, folders, pages, 'Delete "Untitled"?|This action cannot be undone.|Delete'],
    ["a titled page", { kind: "single", entity: "page", id: "p2" } as const, folders, pages, 'Delete "Plan"?|This action cannot be undone.|Delete'],
    ["an unknown page", { kind: "single", entity: "page", id: "zz" } as const, folders, pages, 'Delete "Untitled"?|This action cannot be undone.|Delete'],
    ["a folder", { kind: "single", entity: "folder", id: "f1" } as const, folders, pages, 'Delete "Ideas"?|This action cannot be undone.|Delete'],
    ["an unknown folder", { kind: "single", entity: "folder", id: "zz" } as const, folders, pages, 'Delete "Folder"?|This action cannot be undone.|Delete'],
  ])("%s", (_name, target, f, p, expected) => {
    const t = trashPurgeTexts(target, f, p);
    expect([t.title, t.description, t.confirmLabel].join("|")).toBe(expected);
  });

  test.each([
    ["Missing image file", "abc", "png", "Missing image file · abc.png"],
    ["Missing image file", "abc", "", "Missing image file · abc.?"],
    ["Invalid image reference", "", "png", "Invalid image reference · (missing asset id)"],
  ])("image issue meta line %#", (label, assetId, ext, expected) => {
    expect(imageIssueMetaText(label, assetId, ext)).toBe(expected);
  });
});

describe("dialog frame", () => {
  test("only a press on the backdrop itself closes", () => {
    const onClose = vi.fn();
    const view = render(
      <Modal title="Info" onClose={onClose}>
        <p>body</p>
      </Modal>,
    );
    fireEvent.mouseDown(view.getByText("body"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(view.getByRole("presentation"));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(view.getByLabelText("Close dialog"));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(view.getByRole("dialog").getAttribute("aria-label")).toBe("Info");
  });
});

describe("a press that closes a dialog", () => {
  // The dialog over a button, as the workspace renders it: closing removes the backdrop, and the
  // rest of the press then ends over the button.
  function DialogOverButton({ onBehind }: { onBehind: () => void }) {
    const [open, setOpen] = useState(true);
    return (
      <>
        <button type="button" onClick={onBehind} onMouseUp={onBehind}>
          behind
        </button>
        {open ? (
          <Modal title="Info" onClose={() => setOpen(false)}>
            <p>body</p>
          </Modal>
        ) : null}
      </>
    );
  }

  test.each([
    ["release and click", ["mouseUp", "click"]],
    ["pointer release, release and click", ["pointerUp", "mouseUp", "click"]],
    ["a release alone", ["mouseUp"]],
  ] as const)("reaches nothing behind it: %s", (_name, rest) => {
    const onBehind = vi.fn();
    const view = render(<DialogOverButton onBehind={onBehind} />);
    fireEvent.mouseDown(view.getByRole("presentation"));
    expect(view.queryByRole("dialog")).toBeNull();
    for (const type of rest) fireEvent[type](view.getByText("behind"));
    expect(onBehind).not.toHaveBeenCalled();
  });

  test("the next press behind it is the user's again", async () => {
    const onBehind = vi.fn();
    const view = render(<DialogOverButton onBehind={onBehind} />);
    fireEvent.mouseDown(view.getByRole("presentation"));
    fireEvent.mouseUp(view.getByText("behind"));
    await Promise.resolve();
    fireEvent.mouseDown(view.getByText("behind"));
    fireEvent.click(view.getByText("behind"));
    expect(onBehind).toHaveBeenCalledTimes(1);
  });
});

const noop = () => {};
const hostProps = (overrides: Partial<ModalHostProps>): ModalHostProps => ({
  defaultTitle: "Untitled",
  hasOnboarded: true,
  isSettingsOpen: false,
  saveConflict: null,
  isResolvingSaveConflict: false,
  onKeepDraftAsCopy: noop,
  onReloadLatest: noop,
  onDismissSaveConflict: noop,
  versionHistoryPageId: null,
  versionHistoryPageTitle: "",
  pageVersions: [],
  isPageVersionsLoading: false,
  pageVersionsError: null,
  restoringVersionId: null,
  onRestorePageVersion: noop,
  onCloseVersionHistory: noop,
  formatTimestampWithTime: (v) => v,
  formatBytesCompact: (b) => `${b} B`,
  isImageHealthOpen: false,
  imageHealthStatus: null,
  imageHealthIssues: [],
  isImageHealthScanning: false,
  isImageHealthCleaning: false,
  reasonLabel: (r) => r,
  onRescanImageHealth: noop,
  onCleanupImageHealth: noop,
  onOpenImageHealthIssuePage: noop,
  onRevealVaultPath: noop,
  onCloseImageHealth: noop,
  isInfoOpen: false,
  infoPage: null,
  formatTimestamp: (v) => v,
  onCloseInfo: noop,
  trashPurgeTarget: null,
  trashedFolders: [],
  trashedPages: [],
  isTrashMutating: false,
  onCancelTrashPurge: noop,
  onConfirmTrashPurge: noop,
  ...overrides,
});

describe("ModalHost", () => {
  test("renders open dialogs in the fixed order, the update dialog last", () => {
    const view = render(
      <ModalHost
        {...hostProps({
          hasOnboarded: false,
          renderOnboarding: () => <div role="dialog" aria-label="Onboarding" />,
          isUpdateOpen: true,
          renderUpdate: () => <div role="dialog" aria-label="Update" />,
          saveConflict: { pageTitle: "", message: null },
          versionHistoryPageId: "p",
          isInfoOpen: true,
          infoPage: { id: "p", createdAt: "", updatedAt: "", wordCount: 3 },
          trashPurgeTarget: { kind: "all" },
        })}
      />,
    );
    expect(view.getAllByRole("dialog").map((d) => d.getAttribute("aria-label"))).toEqual([
      "Onboarding",
      "Save conflict",
      "Version history · Untitled",
      "Info",
      "Empty trash?",
      "Update",
    ]);
  });

  test("Image health claims no issues only after a scan that worked", () => {
    const open = { isImageHealthOpen: true };
    const scanning = render(<ModalHost {...hostProps({ ...open, isImageHealthScanning: true })} />);
    expect(scanning.queryByText("No image issues found.")).toBeNull();
    expect(scanning.getByText("Scanning notes for broken image references…")).toBeTruthy();
    scanning.unmount();
    const failed = render(<ModalHost {...hostProps({ ...open, imageHealthStatus: { kind: "error", message: "Read pages directory for image health: gone" } })} />);
    expect(failed.queryByText("No image issues found.")).toBeNull();
    expect(failed.getByText("Read pages directory for image health: gone")).toBeTruthy();
    failed.unmount();
    const clean = render(<ModalHost {...hostProps({ ...open, imageHealthStatus: { kind: "success", message: "No broken image nodes found." } })} />);
    expect(clean.getByText("No image issues found.")).toBeTruthy();
  });

  test("Image health names the image of an image issue, and only the finding for a note file it could not read", () => {
    const issue = { pageTitle: "", folderId: null, pagePath: "/v/p.json" };
    const view = render(
      <ModalHost
        {...hostProps({
          isImageHealthOpen: true,
          reasonLabel: imageHealthReasonLabel,
          imageHealthIssues: [
            { ...issue, pageId: "p1", assetId: "", ext: "", reason: "UnreadablePage" },
            { ...issue, pageId: "p2", pageTitle: "Trip", assetId: "ab", ext: "png", reason: "InvalidImageMeta" },
          ],
        })}
      />,
    );
    const metas = [...view.container.querySelectorAll(".image-health-row .modal-list-meta")].map((e) => e.textContent);
    expect(metas).toEqual(["Note file could not be read", "Damaged image details · ab.png"]);
  });

  test("Image health offers to open only a note it could read; a note file it could not read is revealed", () => {
    const issue = { folderId: null, assetId: "ab", ext: "png" };
    const opened: string[] = [];
    const revealed: string[] = [];
    const view = render(
      <ModalHost
        {...hostProps({
          isImageHealthOpen: true,
          reasonLabel: imageHealthReasonLabel,
          onOpenImageHealthIssuePage: (id) => opened.push(id),
          onRevealVaultPath: (path) => revealed.push(path),
          imageHealthIssues: [
            { ...issue, pageId: "p1", pageTitle: "p1.json", pagePath: "/v/p1.json", assetId: "", ext: "", reason: "UnreadablePage" },
            { ...issue, pageId: "p2", pageTitle: "Trip", pagePath: "/v/p2.json", reason: "UndecodableImage" },
            { ...issue, pageId: "p3", pageTitle: "Walk", pagePath: "/v/p3.json", reason: "MissingBlob" },
          ],
        })}
      />,
    );
    const rows = [...view.container.querySelectorAll(".image-health-row")];
    const buttons = rows.map((row) => [...row.querySelectorAll("button")].map((b) => b.textContent));
    expect(buttons).toEqual([["Reveal file"], ["Open note", "Reveal file"], ["Open note", "Reveal file"]]);
    expect(rows[1].querySelector(".modal-list-meta")?.textContent).toBe("Damaged image file · ab.png");
    fireEvent.click(rows[0].querySelector("button")!);
    fireEvent.click(rows[1].querySelector("button")!);
    expect(revealed).toEqual(["/v/p1.json"]);
    expect(opened).toEqual(["p2"]);
  });

  test("Info needs its page; the onboarding slot shows only while onboarding is known to be incomplete", () => {
    const view = render(
      <ModalHost {...hostProps({ hasOnboarded: null, renderOnboarding: () => <div role="dialog" aria-label="Onboarding" />, isInfoOpen: true })} />,
    );
    expect(view.queryAllByRole("dialog")).toHaveLength(0);
  });

  test("the purge confirmation answers with its target and is disabled while trash work runs", () => {
    const onConfirm = vi.fn();
    const target = { kind: "single", entity: "folder", id: "f1" } as const;
    const view = render(
      <ModalHost {...hostProps({ trashPurgeTarget: target, trashedFolders: [{ id: "f1", name: "Ideas" }], onConfirmTrashPurge: onConfirm })} />,
    );
    fireEvent.click(view.getByText("Delete"));
    expect(onConfirm).toHaveBeenCalledWith(target);
    view.rerender(<ModalHost {...hostProps({ trashPurgeTarget: target, isTrashMutating: true })} />);
    expect((view.getByText("Delete") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("version history", () => {
  const base = {
    pageTitle: "Plan",
    defaultTitle: "Untitled",
    isLoading: false,
    error: null,
    onClose: noop,
    formatTimestampWithTime: (v: string) => `at ${v}`,
    formatBytesCompact: (b: number) => `${b} B`,
  };
  const versions = [
    { versionId: "v2", savedAt: "t2", bytes: 20 },
    { versionId: "v1", savedAt: "t1", bytes: 10 },
  ];

  test("an empty list shows its text and no list", () => {
    const view = render(<VersionHistoryModal {...base} versions={[]} restoringVersionId={null} onRestore={noop} />);
    expect(view.getByText("No previous versions found.")).toBeTruthy();
    expect(view.container.ownerDocument.querySelector(".version-list")).toBeNull();
  });

  test("rows in the order received; one restore at a time", () => {
    const onRestore = vi.fn();
    const view = render(<VersionHistoryModal {...base} versions={versions} restoringVersionId={null} onRestore={onRestore} />);
    expect([...document.querySelectorAll(".version-saved-at")].map((e) => e.textContent)).toEqual(["at t2", "at t1"]);
    fireEvent.click(view.getAllByText("Restore")[1]);
    expect(onRestore).toHaveBeenCalledWith("v1");
    view.rerender(<VersionHistoryModal {...base} versions={versions} restoringVersionId="v1" onRestore={onRestore} />);
    expect(view.getByText("Restoring…")).toBeTruthy();
    expect([...document.querySelectorAll<HTMLButtonElement>(".version-restore-btn")].every((b) => b.disabled)).toBe(true);
  });
});

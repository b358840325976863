// Shows one figure: its image (the editor preview when there is one), placeholders while it is
// on its way, width handles and the crop dialog. The caption is ProseMirror's own content.
import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { NodeSelection } from "@tiptap/pm/state";
import type { NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { hasNativeBridge } from "../../shell/bridge";
import { assetUrl } from "../../shell/assetUrl";
import { normalizeWidthPct } from "../document/figureValues";
import { applyCrop, cropRectOf, naturalSizeOf, resetCrop, resizedWidthPct, type CropChange, type Rect } from "./cropMath";
import { ImageCropPopover } from "./ImageCropPopover";
import { resolveFigurePath, type FigurePathResult } from "./figurePath";
import { afterFirstPaint } from "./afterFirstPaint";
import { listenOnWindow } from "./windowEvents";

export const LOADING_PLACEHOLDER_DELAY_MS = 120;
export const PREVIEW_WAIT_MS = 30_000;

export const START_CROP_EVENT = "velmor:start-crop";
export const RESET_CROP_EVENT = "velmor:reset-crop";
export const PREVIEW_READY_EVENT = "velmor:preview-ready";
export const PREVIEW_FAILED_EVENT = "velmor:preview-failed";

const LOADING_TEXT = "Loading image…";
const NOT_FOUND_TEXT = "Image not found";
const NO_RUNTIME_TEXT = "Images require desktop runtime";

const IMAGE_ICON =
  '<svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="3" y="3" width="18" height="18" rx="2"/><circle cx="9" cy="9" r="2"/><path d="m21 15-3.1-3.1a2 2 0 0 0-2.8 0L6 21"/></svg>';

type Attrs = Record<string, unknown>;

const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

function div(className: string): HTMLDivElement {
  const el = document.createElement("div");
  el.className = className;
  return el;
}

let template: HTMLElement | null = null;

/**
 * The figure and its caption element as every view starts them, copied in one call: a page opens
 * with all its figures built at once, and a copy costs less than making and marking each element.
 */
function figureTemplate(): HTMLElement {
  if (!template) {
    template = document.createElement("figure");
    template.className = "image-figure";
    template.dataset.type = "imageFigure";
    template.dataset.align = "left";
    const caption = document.createElement("figcaption");
    caption.className = "image-figure-caption";
    caption.dataset.placeholder = "Add caption...";
    template.append(caption);
  }
  return template;
}

export class ImageFigureView implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM: HTMLElement;
  private node: ProseMirrorNode;
  private readonly editor: Editor;
  private readonly getPos: () => number | undefined;
  private imageArea: HTMLDivElement | null = null;
  private img: HTMLImageElement | null = null;
  private placeholder: HTMLDivElement | null = null;
  private cropContainer: HTMLDivElement | null = null;
  private popover: ImageCropPopover | null = null;
  private endResize: (() => void) | null = null;
  private request = 0;
  private shownPath = "";
  private shownWidth = "";
  private shownEmpty = "";
  private loadingTimer: ReturnType<typeof setTimeout> | null = null;
  private previewTimer: ReturnType<typeof setTimeout> | null = null;
  private handlesBuilt = false;
  private stopListening: Array<() => void> = [];
  private destroyed = false;

  constructor(node: ProseMirrorNode, editor: Editor, getPos: () => number | undefined) {
    this.node = node;
    this.editor = editor;
    this.getPos = getPos;
    this.dom = figureTemplate().cloneNode(true) as HTMLElement;
    this.contentDOM = this.dom.firstElementChild as HTMLElement;
    this.applyFigureState();
    this.showAfterFirstPaint();
    this.dom.addEventListener("pointerenter", this.onPointerEnter);
    this.stopListening = [
      listenOnWindow(START_CROP_EVENT, this.onStartCrop),
      listenOnWindow(RESET_CROP_EVENT, this.onResetCrop),
      listenOnWindow(PREVIEW_READY_EVENT, this.onPreviewReady),
      listenOnWindow(PREVIEW_FAILED_EVENT, this.onPreviewFailed),
    ];
  }

  /**
   * The image area, made with the first thing it shows: a page opens with its figures' pictures
   * still to come, and fifty empty areas cost the first paint as much as their captions' text.
   */
  private get wrapper(): HTMLDivElement {
    if (!this.imageArea) {
      const area = div("image-figure-wrapper");
      area.contentEditable = "false";
      area.addEventListener("mousedown", this.onPress);
      this.dom.prepend(area);
      this.imageArea = area;
    }
    return this.imageArea;
  }

  private get attrs(): Attrs {
    return this.node.attrs as Attrs;
  }

  update(node: ProseMirrorNode): boolean {
    if (node.type !== this.node.type) return false;
    if (node === this.node) return true;  // only decorations changed
    const before = this.attrs;
    this.node = node;
    this.applyFigureState();
    const after = this.attrs;
    const sourceChanged = ["src", "assetId", "ext", "importId"].some((key) => before[key] !== after[key]);
    if (sourceChanged) this.show();
    else this.refreshImage();
    return true;
  }

  selectNode(): void {
    this.addHandles();
    this.dom.classList.add("ProseMirror-selectednode");
  }

  deselectNode(): void {
    this.dom.classList.remove("ProseMirror-selectednode");
  }

  // The editor keeps its own handling of presses and keys away from the picture; drags, drops
  // and the right-click (the editor's own menu, with the image's items) still reach it.
  stopEvent(event: Event): boolean {
    const target = event.target as Node | null;
    if (event.type.startsWith("drag") || event.type === "drop" || event.type === "contextmenu") return false;
    return !!target && !!this.imageArea?.contains(target);
  }

  ignoreMutation(mutation: ViewMutationRecord): boolean {
    if (mutation.type === "selection") return false;
    return !this.contentDOM.contains(mutation.target) || mutation.target === this.dom;
  }

  destroy(): void {
    this.destroyed = true;
    this.request++;
    this.clearTimers();
    this.endResize?.();
    this.closePopover();
    for (const stop of this.stopListening) stop();
  }

  // Written only when they change: a page opens with every figure built at once, and the
  // transactions after that reach every figure's view again. The width is the figure's own
  // rather than a custom property, which every element inside would inherit and restyle with.
  private applyFigureState(): void {
    const width = `${normalizeWidthPct(this.attrs.widthPct)}%`;
    if (width !== this.shownWidth) {
      this.shownWidth = width;
      this.dom.style.width = width;
    }
    const empty = this.node.firstChild && this.node.firstChild.content.size > 0 ? "false" : "true";
    if (empty !== this.shownEmpty) {
      this.shownEmpty = empty;
      this.contentDOM.dataset.empty = empty;
    }
  }

  private clearTimers(): void {
    if (this.loadingTimer) clearTimeout(this.loadingTimer);
    if (this.previewTimer) clearTimeout(this.previewTimer);
    this.loadingTimer = null;
    this.previewTimer = null;
  }

  /**
   * A page opens with its text first: the pictures are looked up and decoded only once the
   * text has been painted, so fifty figures do not hold back the first screen of words.
   */
  private showAfterFirstPaint(): void {
    const lookup = hasNativeBridge() && text(this.attrs.src) === "" && text(this.attrs.assetId) !== "" && text(this.attrs.ext) !== "";
    const request = ++this.request;
    const start = () => {
      if (request === this.request) this.show();
    };
    if (!lookup || typeof requestAnimationFrame !== "function") {
      start();
      return;
    }
    afterFirstPaint(start);
  }

  /**
   * The width handles, unseen until a pointer is over the figure, are built with what they resize:
   * a placeholder, or the picture once it has loaded. A page's fifty figures are then not laid out
   * with a hundred handles before their text is painted. A pointer or a selection gets them at once.
   */
  private addHandles(): void {
    if (this.handlesBuilt || this.destroyed) return;
    this.handlesBuilt = true;
    for (const side of ["left", "right"] as const) {
      const handle = div(`image-figure-resize-handle image-figure-resize-${side}`);
      handle.addEventListener("pointerdown", (event) => this.startResize(event, side === "right" ? 1 : -1));
      this.wrapper.appendChild(handle);
    }
  }

  /** Shows the figure afresh: the preview when there is one, else the stored image. */
  private show(): void {
    const request = ++this.request;
    this.clearTimers();
    if (!hasNativeBridge()) {
      this.showPlaceholder(NO_RUNTIME_TEXT);
      return;
    }
    if (text(this.attrs.src) !== "") {
      this.mount(text(this.attrs.src), request);
      return;
    }
    if (text(this.attrs.assetId) === "" || text(this.attrs.ext) === "") {
      if (this.attrs.importId != null) this.showLoading();
      else this.showPlaceholder(NOT_FOUND_TEXT);
      return;
    }
    this.startLoadingTimer(request);
    void resolveFigurePath(this.attrs, true).then((result) => this.onResolved(result, request));
  }

  private onResolved(result: FigurePathResult, request: number): void {
    if (this.loadingTimer) clearTimeout(this.loadingTimer);
    this.loadingTimer = null;
    if (request !== this.request) return;
    if (result.kind === "resolved") this.mount(result.path, request);
    else if (result.kind === "pending") this.waitForPreview();
    else this.showFullImage();
  }

  private startLoadingTimer(request: number): void {
    this.loadingTimer = setTimeout(() => {
      this.loadingTimer = null;
      if (request === this.request && !this.img && !this.placeholder) this.showLoading();
    }, LOADING_PLACEHOLDER_DELAY_MS);
  }

  private showFullImage(): void {
    if (text(this.attrs.assetId) === "" || text(this.attrs.ext) === "") {
      this.showPlaceholder(NOT_FOUND_TEXT);
      return;
    }
    const request = ++this.request;
    this.clearTimers();
    this.startLoadingTimer(request);
    void resolveFigurePath(this.attrs, false).then((result) => {
      if (this.loadingTimer) clearTimeout(this.loadingTimer);
      this.loadingTimer = null;
      if (request !== this.request) return;
      if (result.kind === "resolved") this.mount(result.path, request);
      else this.showPlaceholder(NOT_FOUND_TEXT);
    });
  }

  private waitForPreview(): void {
    this.showLoading();
    const request = this.request;
    this.previewTimer = setTimeout(() => {
      this.previewTimer = null;
      if (request !== this.request || !this.placeholder) return;
      this.placeholder.classList.remove("image-figure-placeholder-loading");
      this.placeholder.classList.add("image-figure-placeholder-pending");
      const button = document.createElement("button");
      button.type = "button";
      button.className = "image-figure-load-original";
      button.textContent = "Load original";
      button.addEventListener("click", (event) => {
        event.preventDefault();
        this.clearTimers();
        this.showFullImage();
      });
      this.placeholder.appendChild(button);
    }, PREVIEW_WAIT_MS);
  }

  private readonly onPreviewReady = (event: Event) => {
    if ((event as CustomEvent).detail !== this.attrs.assetId || text(this.attrs.assetId) === "") return;
    if (this.img && !this.placeholder) return;
    this.show();
  };

  private readonly onPreviewFailed = (event: Event) => {
    if ((event as CustomEvent).detail !== this.attrs.assetId || text(this.attrs.assetId) === "") return;
    if (this.img && !this.placeholder) return;
    this.clearTimers();
    this.showFullImage();
  };

  private clearImageArea(): void {
    this.closePopover();
    this.img = null;
    this.shownPath = "";
    this.cropContainer?.remove();
    this.cropContainer = null;
    this.placeholder?.remove();
    this.placeholder = null;
  }

  private showPlaceholder(label: string, loading = false): void {
    if (this.loadingTimer) clearTimeout(this.loadingTimer);
    this.loadingTimer = null;
    this.clearImageArea();
    const box = div(loading ? "image-figure-placeholder image-figure-placeholder-loading" : "image-figure-placeholder");
    if (loading) {
      const content = div("image-figure-placeholder-content");
      content.innerHTML = IMAGE_ICON;
      const span = document.createElement("span");
      span.className = "image-figure-placeholder-label";
      span.textContent = label;
      content.appendChild(span);
      box.appendChild(content);
      box.style.aspectRatio = this.reservedAspectRatio();
    } else {
      box.textContent = label;
    }
    this.placeholder = box;
    this.wrapper.prepend(box);
    this.addHandles();
  }

  private showLoading(): void {
    this.showPlaceholder(LOADING_TEXT, true);
  }

  private reservedAspectRatio(): string {
    const attrs = this.attrs;
    const rect = cropRectOf(attrs);
    if (rect) {
      const w = typeof attrs.naturalWidth === "number" && attrs.naturalWidth > 0 ? attrs.naturalWidth : 1;
      const h = typeof attrs.naturalHeight === "number" && attrs.naturalHeight > 0 ? attrs.naturalHeight : 1;
      return `${(rect.w / 100) * w} / ${(rect.h / 100) * h}`;
    }
    if (typeof attrs.naturalWidth === "number" && typeof attrs.naturalHeight === "number" && attrs.naturalWidth > 0 && attrs.naturalHeight > 0) {
      return `${attrs.naturalWidth} / ${attrs.naturalHeight}`;
    }
    return "16 / 10";
  }

  private mount(path: string, request: number): void {
    if (request !== this.request) return;
    if (this.img && !this.placeholder && this.shownPath === path) {
      this.refreshImage();
      return;
    }
    this.clearImageArea();
    const container = div("image-figure-crop-container");
    const img = document.createElement("img");
    img.className = "image-figure-img";
    img.decoding = "async";
    img.draggable = false;
    img.alt = typeof this.attrs.alt === "string" ? this.attrs.alt : "";
    img.addEventListener("error", () => {
      if (request === this.request && this.img === img) this.showPlaceholder(NOT_FOUND_TEXT);
    });
    img.addEventListener("load", () => {
      this.addHandles();
      if (this.img === img) this.refreshImage();
    });
    img.src = assetUrl(path);
    container.appendChild(img);
    this.img = img;
    this.cropContainer = container;
    this.shownPath = path;
    this.wrapper.prepend(container);
    this.refreshImage();
  }

  private refreshImage(): void {
    if (!this.img) return;
    const attrs = this.attrs;
    this.img.alt = typeof attrs.alt === "string" ? attrs.alt : "";
    const known = typeof attrs.naturalWidth === "number" && typeof attrs.naturalHeight === "number" && attrs.naturalWidth > 0 && attrs.naturalHeight > 0;
    const size = naturalSizeOf(attrs, this.img.complete ? this.img : null);
    this.img.style.aspectRatio = known ? `${size.width} / ${size.height}` : "";
    this.refreshCrop();
  }

  private refreshCrop(): void {
    const img = this.img;
    const container = this.cropContainer;
    if (!img || !container) return;
    const rect = cropRectOf(this.attrs);
    if (!rect) {
      Object.assign(container.style, { overflow: "", position: "", aspectRatio: "" });
      Object.assign(img.style, { position: "", top: "", left: "", width: "100%", maxWidth: "", transform: "" });
      return;
    }
    const size = naturalSizeOf(this.attrs, img);
    Object.assign(container.style, {
      overflow: "hidden",
      position: "relative",
      aspectRatio: `${(rect.w / 100) * size.width} / ${(rect.h / 100) * size.height}`,
    });
    Object.assign(img.style, {
      position: "absolute",
      top: "0",
      left: "0",
      width: `${10000 / rect.w}%`,
      maxWidth: "none",
      transform: `translate(-${rect.x}%, -${rect.y}%)`,
      aspectRatio: `${size.width} / ${size.height}`,
    });
  }

  private readonly onPointerEnter = () => {
    this.addHandles();
    this.dom.removeEventListener("pointerenter", this.onPointerEnter);
  };

  private readonly onPress = (event: MouseEvent) => {
    if (event.button !== 0 || this.popover) return;
    if ((event.target as HTMLElement).closest(".image-figure-resize-handle, .image-figure-load-original")) return;
    event.preventDefault();
    this.selectSelf();
    window.getSelection()?.removeAllRanges();
  };

  private selectSelf(): void {
    const pos = this.getPos();
    if (pos === undefined) return;
    const { state, view } = this.editor;
    const selection = state.selection;
    if (!(selection instanceof NodeSelection && selection.from === pos)) {
      view.dispatch(state.tr.setSelection(NodeSelection.create(state.doc, pos)).scrollIntoView());
    }
    view.focus();
  }

  private startResize(event: PointerEvent, direction: 1 | -1): void {
    if (event.button !== 0 || this.popover) return;
    event.preventDefault();
    event.stopPropagation();
    this.endResize?.();
    const surface = this.dom.closest(".editor-surface") as HTMLElement | null;
    if (!surface || surface.clientWidth <= 0) return;
    const root = document.documentElement;
    const zoom = Number.parseFloat(getComputedStyle(root).getPropertyValue("--webview-zoom-scale"));
    const scale = Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
    const startWidth = typeof this.attrs.widthPct === "number" && this.attrs.widthPct !== 0 ? this.attrs.widthPct : 100;
    const startX = event.clientX;
    const surfaceWidth = surface.clientWidth;
    const handle = event.currentTarget as HTMLElement;
    const widthAt = (x: number) => resizedWidthPct(startWidth, startX, x, scale, direction, surfaceWidth);
    try {
      handle.setPointerCapture(event.pointerId);
    } catch {
      // synthetic presses carry no capturable pointer
    }
    this.dom.classList.add("is-resizing");
    root.classList.add("image-figure-resizing");
    const onMove = (e: PointerEvent) => {
      this.dom.style.width = `${widthAt(e.clientX)}%`;
    };
    const onUp = (e: PointerEvent) => {
      const width = widthAt(e.clientX);
      stop();
      this.setAttrs({ widthPct: width });
    };
    const stop = () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
      this.dom.classList.remove("is-resizing");
      root.classList.remove("image-figure-resizing");
      try {
        handle.releasePointerCapture(event.pointerId);
      } catch {
        // already released
      }
      this.endResize = null;
      // Back to the figure's own width, which the release then changes.
      this.shownWidth = "";
      this.applyFigureState();
    };
    this.endResize = stop;
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
  }

  private setAttrs(change: Partial<CropChange>, select = false): void {
    const pos = this.getPos();
    if (pos === undefined) return;
    const { state, view } = this.editor;
    const node = state.doc.nodeAt(pos);
    if (!node || node.type !== this.node.type) return;
    let tr = state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, ...change });
    if (select) tr = tr.setSelection(NodeSelection.create(tr.doc, pos)).scrollIntoView();
    view.dispatch(tr);
    if (select) view.focus();
  }

  private readonly onStartCrop = (event: Event) => {
    if ((event as CustomEvent).detail?.pos !== this.getPos()) return;
    if (this.popover || !this.img) return;
    const size = naturalSizeOf(this.attrs, this.img);
    this.popover = new ImageCropPopover({
      src: this.img.src,
      naturalWidth: size.width,
      naturalHeight: size.height,
      initial: cropRectOf(this.attrs),
      onApply: (rect: Rect) => {
        this.closePopover();
        this.setAttrs(applyCrop(this.attrs, rect), true);
      },
      onCancel: () => this.closePopover(),
    });
  };

  private readonly onResetCrop = (event: Event) => {
    if ((event as CustomEvent).detail?.pos !== this.getPos()) return;
    this.closePopover();
    this.setAttrs(resetCrop(this.attrs), true);
  };

  private closePopover(): void {
    this.popover?.destroy();
    this.popover = null;
  }
}

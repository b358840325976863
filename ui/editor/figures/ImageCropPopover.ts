// The crop dialog: a full-window backdrop with the image and a movable, resizable selection.
import {
  clampPoint,
  drawRect,
  finishDrawnRect,
  FULL_RECT,
  moveRect,
  resizeRect,
  toPercent,
  type CropHandle,
  type Point,
  type Rect,
} from "./cropMath";

export interface CropPopoverOptions {
  src: string;
  naturalWidth: number;
  naturalHeight: number;
  initial: Rect | null;
  onApply: (rect: Rect) => void;
  onCancel: () => void;
}

const HANDLES: CropHandle[] = ["nw", "ne", "sw", "se"];

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, parent?: HTMLElement): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  el.className = className;
  parent?.appendChild(el);
  return el;
}

export class ImageCropPopover {
  rect: Rect;
  private readonly backdrop: HTMLDivElement;
  private readonly image: HTMLImageElement;
  private readonly selection: HTMLDivElement;
  private readonly options: CropPopoverOptions;
  private endDrag: (() => void) | null = null;

  constructor(options: CropPopoverOptions) {
    this.options = options;
    this.rect = { ...(options.initial ?? FULL_RECT) };
    this.backdrop = element("div", "image-crop-backdrop");
    const popover = element("div", "image-crop-popover", this.backdrop);
    popover.setAttribute("role", "dialog");
    popover.setAttribute("aria-label", "Crop image");
    const area = element("div", "image-crop-image-area", popover);
    const wrapper = element("div", "image-crop-image-wrapper", area);
    this.image = element("img", "image-crop-img", wrapper);
    this.image.src = options.src;
    this.image.draggable = false;
    this.image.alt = "";
    if (options.naturalWidth > 0 && options.naturalHeight > 0) {
      this.image.style.aspectRatio = `${options.naturalWidth} / ${options.naturalHeight}`;
    }
    const overlay = element("div", "image-crop-overlay", wrapper);
    this.selection = element("div", "image-crop-selection", overlay);
    for (const handle of HANDLES) {
      const el = element("div", `image-crop-handle ${handle}`, this.selection);
      el.dataset.handle = handle;
    }
    const actions = element("div", "image-crop-actions", popover);
    const cancel = element("button", "image-crop-btn image-crop-cancel", actions);
    cancel.type = "button";
    cancel.textContent = "Cancel";
    const apply = element("button", "image-crop-btn image-crop-apply", actions);
    apply.type = "button";
    apply.textContent = "Apply";
    cancel.addEventListener("click", () => options.onCancel());
    apply.addEventListener("click", () => options.onApply({ ...this.rect }));
    this.backdrop.addEventListener("pointerdown", (event) => {
      if (event.target === this.backdrop) options.onCancel();
    });
    overlay.addEventListener("pointerdown", (event) => this.onPress(event, overlay));
    window.addEventListener("keydown", this.onKey, true);
    this.draw();
    document.body.appendChild(this.backdrop);
  }

  destroy(): void {
    this.endDrag?.();
    window.removeEventListener("keydown", this.onKey, true);
    this.backdrop.remove();
  }

  private readonly onKey = (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    if (event.key === "Enter") this.options.onApply({ ...this.rect });
    else this.options.onCancel();
  };

  private draw(): void {
    const { x, y, w, h } = this.rect;
    Object.assign(this.selection.style, { left: `${x}%`, top: `${y}%`, width: `${w}%`, height: `${h}%` });
  }

  private onPress(event: PointerEvent, overlay: HTMLElement): void {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const target = event.target as HTMLElement;
    const bounds = this.image.getBoundingClientRect();
    const start = { ...this.rect };
    const startX = event.clientX;
    const startY = event.clientY;
    const handle = target.dataset.handle as CropHandle | undefined;
    let update: (e: PointerEvent) => Rect;
    let finish: (r: Rect) => Rect = (r) => r;
    if (handle) {
      update = (e) => resizeRect(start, handle, toPercent(e.clientX - startX, bounds.width), toPercent(e.clientY - startY, bounds.height));
    } else if (target === this.selection) {
      update = (e) => moveRect(start, toPercent(e.clientX - startX, bounds.width), toPercent(e.clientY - startY, bounds.height));
    } else {
      const at = (e: PointerEvent): Point =>
        clampPoint({ x: toPercent(e.clientX - bounds.left, bounds.width), y: toPercent(e.clientY - bounds.top, bounds.height) });
      const origin = at(event);
      update = (e) => drawRect(origin, at(e));
      finish = finishDrawnRect;
      this.rect = { ...origin, w: 0, h: 0 };
    }
    try {
      target.setPointerCapture(event.pointerId);
    } catch {
      // a synthetic press has no capture to take
    }
    const onMove = (e: PointerEvent) => {
      this.rect = update(e);
      this.draw();
    };
    const onUp = (e: PointerEvent) => {
      if (e.type === "pointerup") this.rect = update(e);
      this.rect = finish(this.rect);
      this.draw();
      this.endDrag?.();
    };
    this.endDrag = () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
      this.endDrag = null;
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
    void overlay;
  }
}

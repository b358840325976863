import type { SlashItem } from "./slashItems";
import { placeSlashMenu, type CaretRect, type SlashPlacement } from "./slashMenuPlacement";

let openings = 0;

/** The slash menu: a plain element beside the caret, filled with text only. */
export class SlashMenu {
  readonly element: HTMLDivElement;
  readonly scroll: HTMLDivElement;
  readonly listboxId: string;
  items: SlashItem[] = [];
  activeIndex = 0;
  query = "";
  placement: SlashPlacement | null = null;
  pointerDownInside = false;
  private rendered = false;
  private showsEmpty = false;
  private scrollFrame = 0;

  constructor(private readonly onPick: (item: SlashItem) => void) {
    openings += 1;
    this.listboxId = `slash-menu-listbox-${openings}`;
    this.element = document.createElement("div");
    this.element.className = "slash-menu";
    this.scroll = this.element.appendChild(document.createElement("div"));
    this.scroll.className = "slash-menu-scroll";
    this.scroll.setAttribute("role", "listbox");
    this.scroll.setAttribute("aria-label", "Insert command");
    this.scroll.id = this.listboxId;
    this.scroll.addEventListener("scroll", () => this.updateFades());
    this.element.addEventListener("pointerdown", () => {
      this.pointerDownInside = true;
      setTimeout(() => (this.pointerDownInside = false), 0);
    });
    this.element.addEventListener("mousedown", () => {
      this.pointerDownInside = true;
      setTimeout(() => (this.pointerDownInside = false), 0);
    });
    document.body.appendChild(this.element);
  }

  /** Shows these items for this query; redraws only when either changed. Answers whether anything shows. */
  update(items: SlashItem[], query: string): boolean {
    const sameItems = this.rendered && items.length === this.items.length && items.every((item, i) => item === this.items[i]);
    if (!sameItems || query !== this.query || !this.rendered) {
      this.items = items;
      this.query = query;
      if (!sameItems) this.activeIndex = 0;
      this.render();
    } else {
      this.refreshHighlight();
    }
    return this.hasContent();
  }

  hasContent(): boolean {
    return this.items.length > 0 || this.showsEmpty;
  }

  private render(): void {
    this.rendered = true;
    this.scroll.replaceChildren();
    this.showsEmpty = false;
    if (this.items.length === 0) {
      if (this.query.trim() !== "" && !/\s/.test(this.query)) {
        const empty = document.createElement("div");
        empty.className = "slash-menu-empty";
        empty.textContent = "No commands found";
        this.scroll.appendChild(empty);
        this.showsEmpty = true;
      }
      this.scroll.removeAttribute("aria-activedescendant");
      return;
    }
    this.activeIndex = Math.min(this.activeIndex, this.items.length - 1);
    this.items.forEach((item, index) => {
      if (index > 0 && this.items[index - 1].group !== item.group) {
        const divider = document.createElement("div");
        divider.className = "slash-menu-divider";
        this.scroll.appendChild(divider);
      }
      const button = document.createElement("button");
      button.type = "button";
      button.className = "slash-menu-item";
      button.setAttribute("role", "option");
      button.id = `${this.listboxId}-option-${index}`;
      button.tabIndex = -1;
      const symbol = button.appendChild(document.createElement("span"));
      symbol.className = `slash-menu-item-symbol slash-menu-item-symbol--${item.id}`;
      symbol.textContent = item.symbol;
      const label = button.appendChild(document.createElement("span"));
      label.className = "slash-menu-item-label";
      label.textContent = item.label;
      button.addEventListener("mousedown", (event) => {
        event.preventDefault();
        event.stopPropagation();
        this.onPick(item);
      });
      this.scroll.appendChild(button);
    });
    this.refreshHighlight();
  }

  private refreshHighlight(): void {
    const buttons = this.scroll.querySelectorAll<HTMLButtonElement>(".slash-menu-item");
    buttons.forEach((button, index) => {
      const active = index === this.activeIndex;
      button.classList.toggle("active", active);
      button.setAttribute("aria-selected", active ? "true" : "false");
    });
    if (this.items.length > 0) this.scroll.setAttribute("aria-activedescendant", `${this.listboxId}-option-${this.activeIndex}`);
  }

  /** Moves the highlight with wrap-around and shows the item on the next frame. */
  move(delta: number): void {
    if (this.items.length === 0) return;
    this.activeIndex = (this.activeIndex + delta + this.items.length) % this.items.length;
    this.refreshHighlight();
    cancelAnimationFrame(this.scrollFrame);
    this.scrollFrame = requestAnimationFrame(() => {
      const active = this.scroll.querySelector<HTMLElement>(".slash-menu-item.active");
      active?.scrollIntoView({ block: "nearest" });
      this.updateFades();
    });
  }

  activeItem(): SlashItem | null {
    return this.items[this.activeIndex] ?? null;
  }

  /** Places the menu beside the caret, or hides it when there is nothing to show or no caret. */
  place(caret: CaretRect | null): void {
    const style = this.element.style;
    if (!this.hasContent() || !caret) {
      style.display = "none";
      return;
    }
    style.display = "";
    style.visibility = "hidden";
    style.maxHeight = "";
    this.scroll.style.maxHeight = "";
    const rect = this.element.getBoundingClientRect();
    const placement = placeSlashMenu(
      caret,
      { width: rect.width, height: rect.height },
      { width: window.innerWidth, height: window.innerHeight },
      this.placement,
    );
    this.placement = placement.side;
    style.maxHeight = `${placement.maxHeight}px`;
    this.scroll.style.maxHeight = `${placement.scrollMaxHeight}px`;
    style.left = `${placement.left}px`;
    style.top = `${placement.top}px`;
    this.element.classList.toggle("slash-menu--above", placement.side === "above");
    this.element.classList.toggle("slash-menu--below", placement.side === "below");
    style.visibility = "";
    this.updateFades();
  }

  private updateFades(): void {
    const { scrollTop, scrollHeight, clientHeight } = this.scroll;
    const scrollable = scrollHeight - clientHeight > 1;
    this.element.classList.toggle("slash-menu--fade-top", scrollable && scrollTop > 1);
    this.element.classList.toggle("slash-menu--fade-bottom", scrollable && scrollHeight - clientHeight - scrollTop > 1);
  }

  destroy(): void {
    cancelAnimationFrame(this.scrollFrame);
    this.element.remove();
  }
}

import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { HoverTooltip, useHoverTooltip } from "./hoverTooltip";

function Harness({ resetKey = "", showFirst = true }: { resetKey?: string; showFirst?: boolean }) {
  const { hoverTooltip, getHoverTooltipTriggerProps } = useHoverTooltip(resetKey);
  return (
    <>
      {showFirst ? <button {...getHoverTooltipTriggerProps("First")}>a</button> : null}
      <p>elsewhere</p>
      <button {...getHoverTooltipTriggerProps("Second\nline", { placement: "bottom" })}>b</button>
      <button {...getHoverTooltipTriggerProps("   ")}>blank</button>
      <HoverTooltip tooltip={hoverTooltip} />
    </>
  );
}

const tooltipText = () => document.querySelector(".hover-tooltip")?.textContent ?? null;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("hover tooltip", () => {
  test("shows after 380 ms of hover, splits lines, and hides 80 ms after leaving", () => {
    const view = render(<Harness />);
    const [, second] = view.getAllByRole("button");
    fireEvent.mouseEnter(second);
    act(() => void vi.advanceTimersByTime(379));
    expect(tooltipText()).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(document.querySelectorAll(".hover-tooltip > div")).toHaveLength(2);
    expect(tooltipText()).toBe("Secondline");
    fireEvent.mouseLeave(second);
    act(() => void vi.advanceTimersByTime(79));
    expect(tooltipText()).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(tooltipText()).toBeNull();
  });

  test("moving to another trigger within the delay shows only the second", () => {
    const view = render(<Harness />);
    const [first, second] = view.getAllByRole("button");
    fireEvent.mouseEnter(first);
    act(() => void vi.advanceTimersByTime(200));
    fireEvent.mouseLeave(first);
    fireEvent.mouseEnter(second);
    act(() => void vi.advanceTimersByTime(379));
    expect(tooltipText()).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(tooltipText()).toBe("Secondline");
  });

  test("focus shows after 100 ms; a blank text shows nothing", () => {
    const view = render(<Harness />);
    const [first, , blank] = view.getAllByRole("button");
    fireEvent.mouseEnter(blank);
    act(() => void vi.advanceTimersByTime(1000));
    expect(tooltipText()).toBeNull();
    fireEvent.focus(first);
    act(() => void vi.advanceTimersByTime(100));
    expect(tooltipText()).toBe("First");
  });

  test("a scroll anywhere or a change of the reset key hides a shown tooltip", () => {
    const view = render(<Harness resetKey="a" />);
    const [first] = view.getAllByRole("button");
    fireEvent.mouseEnter(first);
    act(() => void vi.advanceTimersByTime(380));
    expect(tooltipText()).toBe("First");
    act(() => void fireEvent.scroll(document.body));
    expect(tooltipText()).toBeNull();
    fireEvent.mouseEnter(first);
    act(() => void vi.advanceTimersByTime(380));
    view.rerender(<Harness resetKey="b" />);
    expect(tooltipText()).toBeNull();
  });

  // None of these reports a mouse leave to the anchor, yet the tooltip must not stay.
  test.each([
    ["its anchor leaves the page", 0, (view: ReturnType<typeof render>) => view.rerender(<Harness showFirst={false} />)],
    ["the pointer is over something else", 80, () => fireEvent.mouseMove(document.querySelector("p")!)],
    ["the pointer leaves the window", 0, () => fireEvent.mouseLeave(document.documentElement)],
    ["the window loses the focus", 0, () => fireEvent.blur(window)],
  ])("goes when %s", async (_what, afterMs, happen) => {
    const view = render(<Harness />);
    fireEvent.mouseEnter(view.getAllByRole("button")[0]);
    act(() => void vi.advanceTimersByTime(380));
    expect(tooltipText()).toBe("First");
    await act(async () => void happen(view));
    act(() => void vi.advanceTimersByTime(afterMs));
    expect(tooltipText()).toBeNull();
  });

  test("a pending tooltip whose anchor went never shows", async () => {
    const view = render(<Harness />);
    fireEvent.mouseEnter(view.getAllByRole("button")[0]);
    act(() => void vi.advanceTimersByTime(200));
    await act(async () => void view.rerender(<Harness showFirst={false} />));
    act(() => void vi.advanceTimersByTime(500));
    expect(tooltipText()).toBeNull();
  });

  test("moving within the anchor keeps it", () => {
    const view = render(<Harness />);
    const first = view.getAllByRole("button")[0];
    fireEvent.mouseEnter(first);
    act(() => void vi.advanceTimersByTime(380));
    fireEvent.mouseMove(first);
    act(() => void vi.advanceTimersByTime(200));
    expect(tooltipText()).toBe("First");
  });
});

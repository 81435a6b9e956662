// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { useState } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { Button } from "../src/ui/Button";
import { Dropdown, placeList } from "../src/ui/Dropdown";
import { ErrorBoundary } from "../src/ui/ErrorBoundary";
import { Modal } from "../src/ui/Modal";
import { SegmentedTabs } from "../src/ui/SegmentedTabs";
import { SettingRow } from "../src/ui/SettingRow";
import { Slider } from "../src/ui/Slider";
import { Toggle } from "../src/ui/Toggle";

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterEach(cleanup);

const OPTIONS = [
  { value: "a", label: "Alpha" },
  { value: "b", label: "Beta" },
  { value: "c", label: "Gamma" },
];

function ControlledDropdown({ start = "b", onChange }: { start?: string; onChange?: (v: string) => void }) {
  const [value, setValue] = useState(start);
  return (
    <Dropdown
      value={value}
      options={OPTIONS}
      ariaLabel="Letter"
      onChange={(v) => {
        setValue(v);
        onChange?.(v);
      }}
    />
  );
}

describe("Dropdown", () => {
  it.each([
    { name: "near the bottom opens upwards", bottom: 650, height: 800, up: true },
    { name: "with room below opens downwards", bottom: 100, height: 800, up: false },
    { name: "exactly 200 px below opens downwards", bottom: 600, height: 800, up: false },
  ])("$name", ({ bottom, height, up }) => {
    const rect = { top: bottom - 30, bottom, right: 300, width: 100 } as DOMRect;
    const p = placeList(rect, 400, height);
    expect(p.up).toBe(up);
    expect(p.right).toBe(100);
    expect(p.minWidth).toBe(140);
    if (up) expect(p.bottom).toBe(height - rect.top + 6);
    else expect(p.top).toBe(bottom + 6);
  });

  it("shows the raw value when no option matches, and highlights none", () => {
    render(<ControlledDropdown start="zeta" />);
    const control = screen.getByRole("combobox", { name: "Letter" });
    expect(control.textContent).toBe("zeta");
    fireEvent.click(control);
    expect(screen.getAllByRole("option").filter((o) => o.getAttribute("aria-selected") === "true")).toHaveLength(0);
  });

  it("opens on click with the chosen option focused and aria-expanded set", () => {
    render(<ControlledDropdown />);
    const control = screen.getByRole("combobox", { name: "Letter" });
    expect(control.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(control);
    expect(control.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("listbox", { name: "Letter" })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("option", { name: "Beta" }));
  });

  it.each([
    { keys: ["ArrowDown", "Enter"], chosen: "c" },
    { keys: ["ArrowDown", "ArrowDown", "ArrowDown", "Enter"], chosen: "c" },
    { keys: ["ArrowUp", "Enter"], chosen: "a" },
    { keys: ["End", "ArrowUp", "Enter"], chosen: "b" },
    { keys: ["Home", "Enter"], chosen: "a" },
    { keys: ["End", " "], chosen: "c" },
  ])("keys $keys choose $chosen and give the focus back", async ({ keys, chosen }) => {
    const onChange = vi.fn();
    render(<ControlledDropdown onChange={onChange} />);
    const control = screen.getByRole("combobox", { name: "Letter" });
    fireEvent.click(control);
    for (const key of keys) {
      const target = document.activeElement!;
      fireEvent.keyDown(target, { key });
      if (key === " ") fireEvent.keyUp(target, { key });
    }
    expect(onChange).toHaveBeenCalledExactlyOnceWith(chosen);
    await waitFor(() => expect(screen.queryByRole("listbox")).toBeNull());
    expect(document.activeElement).toBe(control);
    expect(control.getAttribute("aria-expanded")).toBe("false");
  });

  it.each([
    { name: "Escape", close: () => fireEvent.keyDown(document.activeElement!, { key: "Escape" }), refocus: true },
    { name: "a press outside", close: () => fireEvent.mouseDown(document.body), refocus: false },
    { name: "a second click", close: () => fireEvent.click(screen.getByRole("combobox", { name: "Letter" })), refocus: false },
  ])("$name closes without a choice", async ({ close, refocus }) => {
    const onChange = vi.fn();
    render(<ControlledDropdown onChange={onChange} />);
    const control = screen.getByRole("combobox", { name: "Letter" });
    fireEvent.click(control);
    close();
    await waitFor(() => expect(screen.queryByRole("listbox")).toBeNull());
    expect(onChange).not.toHaveBeenCalled();
    if (refocus) expect(document.activeElement).toBe(control);
  });

  it("takes its row's label when it has none of its own", () => {
    render(<SettingRow label="Theme" control={<Dropdown value="a" options={OPTIONS} onChange={() => {}} />} />);
    expect(screen.getByRole("combobox", { name: "Theme" })).toBeTruthy();
  });
});

describe("Toggle", () => {
  it.each([
    { checked: false, next: true },
    { checked: true, next: false },
  ])("is a switch that flips $checked", ({ checked, next }) => {
    const onChange = vi.fn();
    render(<Toggle checked={checked} onChange={onChange} label="Launch at login" />);
    const sw = screen.getByRole("switch", { name: "Launch at login" });
    expect(sw.getAttribute("aria-checked")).toBe(String(checked));
    fireEvent.click(sw);
    expect(onChange).toHaveBeenCalledExactlyOnceWith(next);
  });

  it("is named by its row and inert when disabled", () => {
    const onChange = vi.fn();
    render(<SettingRow label="Reduce motion" hint="Fewer animations" control={<Toggle checked onChange={onChange} disabled />} />);
    const sw = screen.getByRole("switch", { name: "Reduce motion" });
    fireEvent.click(sw);
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("Slider", () => {
  it.each([
    { props: { value: 40, min: 0, max: 100 }, text: "40", fill: "40%" },
    { props: { value: 300, min: 100, max: 500, suffix: " ms" }, text: "300 ms", fill: "50%" },
    { props: { value: 0.5, min: 0, max: 1, step: 0.1, formatValue: (v: number) => `${v * 100}%` }, text: "50%", fill: "50%" },
  ])("shows $text with the track filled to $fill", ({ props, text, fill }) => {
    render(<SettingRow label="Opacity" control={<Slider {...props} onChange={() => {}} />} />);
    const input = screen.getByRole("slider", { name: "Opacity" }) as HTMLInputElement;
    expect(input.getAttribute("aria-valuetext")).toBe(text);
    expect(screen.getByText(text)).toBeTruthy();
    expect(input.style.getPropertyValue("--qv-range-fill")).toBe(fill);
    expect(input.style.getPropertyValue("--qv-range-fill-color")).toBe("var(--color-accent)");
  });

  it("reports every movement as a number", () => {
    const onChange = vi.fn();
    render(<Slider value={1} min={0} max={10} onChange={onChange} ariaLabel="Steps" />);
    fireEvent.change(screen.getByRole("slider", { name: "Steps" }), { target: { value: "7" } });
    expect(onChange).toHaveBeenCalledExactlyOnceWith(7);
  });

  it("when disabled paints the whole track neutral and ignores the pointer", () => {
    const { container } = render(<Slider value={5} min={0} max={10} onChange={() => {}} disabled ariaLabel="Steps" />);
    const input = screen.getByRole("slider", { name: "Steps" }) as HTMLInputElement;
    expect(input.disabled).toBe(true);
    expect(input.style.getPropertyValue("--qv-range-fill-color")).toBe("var(--color-surface-3)");
    expect(container.firstElementChild!.className).toMatch(/pointer-events-none/);
    expect(container.firstElementChild!.className).toMatch(/opacity-55/);
  });
});

describe("SegmentedTabs", () => {
  const SEGMENTS = [
    { id: "general", label: "General" },
    { id: "dock", label: "Dock", icon: "dock" as const },
    { id: "advanced", label: "Advanced" },
  ];

  function Tabs({ start, onChange }: { start: string; onChange: (id: string) => void }) {
    const [value, setValue] = useState(start);
    return (
      <SegmentedTabs
        value={value}
        segments={SEGMENTS}
        ariaLabel="Settings sections"
        onChange={(id) => {
          setValue(id);
          onChange(id);
        }}
      />
    );
  }

  it.each([
    { start: "advanced", key: "ArrowRight", next: "general" },
    { start: "general", key: "ArrowLeft", next: "advanced" },
    { start: "general", key: "ArrowRight", next: "dock" },
    { start: "dock", key: "ArrowLeft", next: "general" },
  ])("$key from $start chooses $next and moves the focus", ({ start, key, next }) => {
    const onChange = vi.fn();
    render(<Tabs start={start} onChange={onChange} />);
    const list = screen.getByRole("tablist", { name: "Settings sections" });
    const current = screen.getByRole("tab", { selected: true });
    current.focus();
    fireEvent.keyDown(current, { key });
    expect(onChange).toHaveBeenCalledExactlyOnceWith(next);
    const chosen = screen.getByRole("tab", { selected: true });
    expect(chosen.textContent).toBe(SEGMENTS.find((s) => s.id === next)!.label);
    expect(document.activeElement).toBe(chosen);
    expect(list.contains(chosen)).toBe(true);
  });

  it("lets only the chosen tab take the focus by tabbing", () => {
    render(<Tabs start="dock" onChange={() => {}} />);
    expect(screen.getAllByRole("tab").map((t) => t.tabIndex)).toEqual([-1, 0, -1]);
  });

  // The highlight is drawn plain first and swapped for the sliding one shortly after.
  it.each([0, 16, 40, 200, 1000])("keeps one highlight, on the chosen tab, %i ms after mounting and after a switch", async (ms) => {
    vi.useFakeTimers();
    try {
      render(<Tabs start="dock" onChange={() => {}} />);
      const highlights = () => Array.from(document.querySelectorAll('[role="tab"] > span[aria-hidden="true"]'), (h) => h.parentElement?.textContent);
      await act(() => vi.advanceTimersByTimeAsync(ms));
      expect(highlights()).toEqual(["Dock"]);
      fireEvent.click(screen.getByRole("tab", { name: "Advanced" }));
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(highlights()).toEqual(["Advanced"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("ignores arrows while the value is no segment, but stays reachable", () => {
    const onChange = vi.fn();
    render(<SegmentedTabs value="none" segments={SEGMENTS} ariaLabel="x" onChange={onChange} />);
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((t) => t.tabIndex)).toEqual([0, -1, -1]);
    fireEvent.keyDown(tabs[0], { key: "ArrowRight" });
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("Modal", () => {
  function Harness({ onClose }: { onClose: () => void }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          Open
        </button>
        <Modal
          open={open}
          title="Clear storage?"
          subtitle="This cannot be undone."
          onClose={() => {
            onClose();
            setOpen(false);
          }}
          footer={<button type="button">Confirm</button>}
        >
          <button type="button">First</button>
          <Dropdown value="a" options={OPTIONS} onChange={() => {}} ariaLabel="Letter" />
        </Modal>
      </>
    );
  }

  const open = () => {
    const opener = screen.getByRole("button", { name: "Open" });
    opener.focus();
    fireEvent.click(opener);
    return opener;
  };

  it("is a modal dialog named by its title, with the focus inside", () => {
    render(<Harness onClose={() => {}} />);
    open();
    const dialog = screen.getByRole("dialog", { name: "Clear storage?" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "First" }));
  });

  it.each([
    { name: "Escape", close: () => fireEvent.keyDown(document.activeElement!, { key: "Escape" }) },
    { name: "the backdrop", close: () => fireEvent.click(document.querySelector("[data-modal-backdrop]")!) },
  ])("$name closes it and gives the focus back", async ({ close }) => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    const opener = open();
    close();
    expect(onClose).toHaveBeenCalledOnce();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toBe(opener);
  });

  it("does not close on a click inside the panel", () => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    open();
    fireEvent.click(screen.getByRole("button", { name: "First" }));
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    { from: "Confirm", shift: false, to: "First" },
    { from: "First", shift: true, to: "Confirm" },
  ])("Tab from $from (shift $shift) wraps to $to", ({ from, shift, to }) => {
    render(<Harness onClose={() => {}} />);
    open();
    screen.getByRole("button", { name: from }).focus();
    const ev = fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: shift });
    expect(ev).toBe(false);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: to }));
  });

  it("draws a dropdown's list inside the dialog, and Escape there closes only the list", async () => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    open();
    const dialog = screen.getByRole("dialog");
    fireEvent.click(screen.getByRole("combobox", { name: "Letter" }));
    const list = screen.getByRole("listbox");
    expect(dialog.contains(list)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("listbox")).toBeNull());
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });
});

describe("ErrorBoundary", () => {
  function Bomb({ message }: { message: string }): never {
    throw new Error(message);
  }

  it.each([
    { name: "the alert with the label", props: { label: "Tab crashed" }, message: "boom", texts: ["Tab crashed", "boom", "Reload"] },
    { name: "the default texts", props: {}, message: "", texts: ["Something went wrong", "The component crashed unexpectedly.", "Reload"] },
    { name: "a given fallback", props: { fallback: <p>fallback shown</p> }, message: "x", texts: ["fallback shown"] },
  ])("shows $name", ({ props, message, texts }) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const onError = vi.fn();
    render(
      <ErrorBoundary {...props} onError={onError}>
        <Bomb message={message} />
      </ErrorBoundary>,
    );
    for (const t of texts) expect(screen.getByText(t)).toBeTruthy();
    expect(onError).toHaveBeenCalledOnce();
    expect(onError.mock.calls[0][0].message).toBe(message);
  });

  it("renders nothing when the fallback is given as nothing", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { container } = render(
      <ErrorBoundary fallback={null}>
        <Bomb message="x" />
      </ErrorBoundary>,
    );
    expect(container.innerHTML).toBe("");
  });

  it("Reload renders the children again", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    let fail = true;
    function Flaky() {
      if (fail) throw new Error("once");
      return <p>recovered</p>;
    }
    render(
      <ErrorBoundary>
        <Flaky />
      </ErrorBoundary>,
    );
    expect(log.mock.calls.some((c) => c[0] === "[ErrorBoundary]")).toBe(true);
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    expect(screen.getByText("recovered")).toBeTruthy();
  });
});

describe("Button", () => {
  it.each([
    { props: { loading: true }, clicks: 0, busy: "true" },
    { props: { disabled: true }, clicks: 0, busy: null },
    { props: {}, clicks: 1, busy: null },
  ])("with $props takes $clicks clicks", ({ props, clicks, busy }) => {
    const onClick = vi.fn();
    const { container } = render(
      <Button {...props} onClick={onClick} leading={<i data-testid="lead" />}>
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" });
    expect(button.getAttribute("type")).toBe("button");
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(clicks);
    expect(button.getAttribute("aria-busy")).toBe(busy);
    const spinner = container.querySelector(".qv-spinner");
    expect(Boolean(spinner)).toBe(props.loading === true);
    expect(Boolean(screen.queryByTestId("lead"))).toBe(props.loading !== true);
  });

  it("shows the hover background only while enabled", () => {
    render(<Button variant="ghost">Go</Button>);
    const button = screen.getByRole("button", { name: "Go" });
    act(() => {
      fireEvent.mouseEnter(button);
    });
    expect(button.className).toMatch(/bg-surface-2/);
    fireEvent.mouseLeave(button);
    expect(button.className).toMatch(/bg-transparent/);
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { useState } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { AccentPicker } from "../src/ui/colour/AccentPicker";
import type { Rgb } from "../src/ui/colour/colour";
import { TintPicker } from "../src/ui/colour/TintPicker";
import { installFakeBridge } from "./support/kit-bridge";
import { initTestI18n } from "./support/i18n";

beforeAll(async () => {
  MotionGlobalConfig.skipAnimations = true;
  await initTestI18n();
});
beforeEach(() => {
  installFakeBridge({ get_system_accent: () => ({ r: 200, g: 30, b: 40 }) });
});
afterEach(cleanup);

const PICKERS = { accent: AccentPicker, tint: TintPicker };

function Held({ kind, start, onChange }: { kind: keyof typeof PICKERS; start: Rgb | null; onChange: (v: Rgb | null) => void }) {
  const [value, setValue] = useState(start);
  const Picker = PICKERS[kind];
  return (
    <>
      <Picker
        value={value}
        onChange={(v) => {
          setValue(v);
          onChange(v);
        }}
      />
      <p>outside</p>
    </>
  );
}

const pressed = () =>
  screen
    .getAllByRole("button")
    .filter((b) => b.getAttribute("aria-pressed") === "true")
    .map((b) => b.getAttribute("aria-label") ?? b.textContent);

describe("pickers", () => {
  it.each([
    { kind: "accent", value: [255, 159, 10], pressed: ["Orange"], sparkle: true },
    { kind: "accent", value: null, pressed: ["Follow system accent"], sparkle: true },
    { kind: "accent", value: [1, 2, 3], pressed: [], sparkle: false },
    { kind: "tint", value: [200, 160, 235], pressed: ["Lilac"], sparkle: true },
    { kind: "tint", value: null, pressed: ["None"], sparkle: true },
    { kind: "tint", value: [10, 132, 255], pressed: [], sparkle: false },
  ] as const)("$kind with $value presses $pressed", ({ kind, value, pressed: want, sparkle }) => {
    render(<Held kind={kind} start={value as Rgb | null} onChange={() => {}} />);
    expect(pressed()).toEqual(want);
    const custom = screen.getByRole("button", { name: "Custom…" });
    // The custom button shows the sparkle, or the value's own swatch.
    expect(custom.querySelector("svg path")?.getAttribute("d")?.startsWith("M10 2.5c")).toBe(sparkle);
  });

  it.each([
    { kind: "accent", start: [1, 2, 3], click: "Green", call: [48, 209, 88] },
    { kind: "accent", start: [48, 209, 88], click: "Follow system accent", call: null },
    { kind: "tint", start: null, click: "Sky", call: [120, 190, 240] },
    { kind: "tint", start: [120, 190, 240], click: "None", call: null },
  ] as const)("$kind: $click calls onChange with $call", ({ kind, start, click, call }) => {
    const onChange = vi.fn();
    render(<Held kind={kind} start={start as Rgb | null} onChange={onChange} />);
    fireEvent.click(screen.getByRole("button", { name: click }));
    expect(onChange).toHaveBeenCalledExactlyOnceWith(call);
  });

  it.each([
    { kind: "tint", start: null, shown: "#808080" },
    { kind: "accent", start: null, shown: "#c81e28" },
    { kind: "accent", start: [18, 171, 63], shown: "#12ab3f" },
  ] as const)("$kind with $start opens on $shown", async ({ kind, start, shown }) => {
    render(<Held kind={kind} start={start as Rgb | null} onChange={() => {}} />);
    if (kind === "accent") await waitFor(() => expect(screen.getByText("System")).toBeTruthy());
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Custom…" }));
    expect((screen.getByLabelText("Pick colour") as HTMLInputElement).value).toBe(shown);
    expect((screen.getByLabelText("Hex colour") as HTMLInputElement).value).toBe(shown.toUpperCase());
  });

  it("falls back to the default accent when the system accent cannot be read", () => {
    installFakeBridge({});
    render(<Held kind="accent" start={null} onChange={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Custom…" }));
    expect((screen.getByLabelText("Pick colour") as HTMLInputElement).value).toBe("#0a84ff");
  });

  it("takes a colour typed digit by digit, keeps a half-typed text, and restores on blur", () => {
    const onChange = vi.fn();
    render(<Held kind="tint" start={null} onChange={onChange} />);
    fireEvent.click(screen.getByRole("button", { name: "Custom…" }));
    const field = screen.getByLabelText("Hex colour") as HTMLInputElement;
    expect(field.maxLength).toBe(7);
    fireEvent.focus(field);
    for (const text of ["#", "#1", "#12", "#12a", "#12ab", "#12ab3"]) {
      fireEvent.change(field, { target: { value: text } });
      expect(field.value).toBe(text);
    }
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "#12ab3f" } });
    expect(onChange).toHaveBeenCalledExactlyOnceWith([18, 171, 63]);
    fireEvent.change(field, { target: { value: "#12ab" } });
    fireEvent.blur(field);
    expect(field.value).toBe("#12AB3F");
  });

  it.each([
    { text: "12ab3f", call: [18, 171, 63] },
    { text: " 12ab3f", call: [18, 171, 63] },
    { text: "12ab3", call: undefined },
  ])("replacing the field with '$text' gives $call", ({ text, call }) => {
    const onChange = vi.fn();
    render(<Held kind="accent" start={[1, 2, 3]} onChange={onChange} />);
    fireEvent.click(screen.getByRole("button", { name: "Custom…" }));
    const field = screen.getByLabelText("Hex colour");
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: text } });
    expect(onChange.mock.calls).toEqual(call ? [[call]] : []);
  });

  it("calls onChange for each move of the native colour input", () => {
    const onChange = vi.fn();
    render(<Held kind="accent" start={null} onChange={onChange} />);
    fireEvent.click(screen.getByRole("button", { name: "Custom…" }));
    const native = screen.getByLabelText("Pick colour");
    fireEvent.change(native, { target: { value: "#102030" } });
    fireEvent.change(native, { target: { value: "#102031" } });
    expect(onChange.mock.calls).toEqual([[[16, 32, 48]], [[16, 32, 49]]]);
  });

  it.each([
    { name: "Escape", close: () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" }) },
    { name: "a press outside", close: () => fireEvent.mouseDown(screen.getByText("outside")) },
    { name: "the custom button again", close: () => fireEvent.click(screen.getByRole("button", { name: "Custom…" })) },
  ])("$name closes the popover without a change", async ({ close }) => {
    const onChange = vi.fn();
    render(<Held kind="tint" start={null} onChange={onChange} />);
    fireEvent.click(screen.getByRole("button", { name: "Custom…" }));
    expect(screen.getByRole("button", { name: "Custom…" }).getAttribute("aria-expanded")).toBe("true");
    close();
    await waitFor(() => expect(screen.queryByLabelText("Hex colour")).toBeNull());
    expect(onChange).not.toHaveBeenCalled();
  });

  it("keeps the popover open on a press inside it", () => {
    render(<Held kind="tint" start={null} onChange={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Custom…" }));
    fireEvent.mouseDown(screen.getByLabelText("Hex colour"));
    expect(screen.getByLabelText("Hex colour")).toBeTruthy();
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { HotkeyRecorder } from "../src/keys/HotkeyRecorder";
import { initTestI18n } from "./support/i18n";

beforeAll(initTestI18n);
afterEach(cleanup);

function Stored({ start, onChange, ...flags }: { start: string; onChange: (c: string) => void; allowSingleModifier?: boolean; requireModifier?: boolean }) {
  const [combo, setCombo] = useState(start);
  return (
    <>
      <HotkeyRecorder
        combo={combo}
        {...flags}
        onChange={(c) => {
          setCombo(c);
          onChange(c);
        }}
      />
      <input aria-label="Other field" />
    </>
  );
}

const chips = () => Array.from(document.querySelectorAll("kbd")).map((k) => k.textContent);
const control = () => screen.getByRole("button", { name: "Press a key…" });
const down = (code: string) => fireEvent.keyDown(document.activeElement ?? document.body, { code, key: code });
const up = (code: string) => fireEvent.keyUp(document.activeElement ?? document.body, { code, key: code });

describe("HotkeyRecorder", () => {
  it.each([
    { combo: "ControlLeft+ShiftLeft+KeyS", chips: ["Ctrl", "Shift", "S"], hint: false },
    { combo: "   ", chips: [], hint: true },
    { combo: "", chips: [], hint: true },
    { combo: "Digit7", chips: ["7"], hint: false },
  ])("shows $combo as $chips", ({ combo, chips: want, hint }) => {
    render(<Stored start={combo} onChange={() => {}} />);
    expect(chips()).toEqual(want);
    expect(control().textContent === "Press a key…").toBe(hint);
  });

  it("records a combination from real key events and shows the held modifiers meanwhile", () => {
    const onChange = vi.fn();
    render(<Stored start="KeyA" onChange={onChange} />);
    fireEvent.click(control());
    expect(control().className).toMatch(/qv-pulse-ring/);
    expect(chips()).toEqual([]);
    down("ControlLeft");
    down("ShiftLeft");
    expect(chips()).toEqual(["Ctrl", "Shift"]);
    down("KeyS");
    expect(onChange).toHaveBeenCalledExactlyOnceWith("ControlLeft+ShiftLeft+KeyS");
    expect(chips()).toEqual(["Ctrl", "Shift", "S"]);
    expect(control().className).not.toMatch(/qv-pulse-ring/);
  });

  it("keeps every key from the rest of the page while recording", () => {
    const pageKeys = vi.fn();
    window.addEventListener("keydown", pageKeys);
    render(<Stored start="KeyA" onChange={() => {}} />);
    fireEvent.click(control());
    const ev = down("ArrowRight");
    window.removeEventListener("keydown", pageKeys);
    expect(ev).toBe(false);
    expect(pageKeys).not.toHaveBeenCalled();
  });

  it("Escape keeps the old combination and stops the pulsing", () => {
    const onChange = vi.fn();
    render(<Stored start="ControlLeft+KeyQ" onChange={onChange} />);
    fireEvent.click(control());
    down("ShiftLeft");
    down("Escape");
    expect(onChange).not.toHaveBeenCalled();
    expect(chips()).toEqual(["Ctrl", "Q"]);
    expect(control().className).not.toMatch(/qv-pulse-ring/);
  });

  it.each([
    { name: "a press in another field", leave: () => fireEvent.pointerDown(screen.getByLabelText("Other field")) },
    { name: "the window losing the focus", leave: () => act(() => void window.dispatchEvent(new Event("blur"))) },
  ])("$name ends recording, and typing there changes nothing", ({ leave }) => {
    const onChange = vi.fn();
    render(<Stored start="ControlLeft+KeyQ" onChange={onChange} />);
    fireEvent.click(control());
    leave();
    const field = screen.getByLabelText("Other field");
    field.focus();
    fireEvent.keyDown(field, { code: "KeyA", key: "a" });
    expect(onChange).not.toHaveBeenCalled();
    expect(control().className).not.toMatch(/qv-pulse-ring/);
  });

  it.each([
    { flags: { allowSingleModifier: true }, calls: [["AltLeft"]] },
    { flags: {}, calls: [] },
  ])("a lone Alt with $flags", ({ flags, calls }) => {
    const onChange = vi.fn();
    render(<Stored start="ShiftLeft" onChange={onChange} {...flags} />);
    fireEvent.click(control());
    down("AltLeft");
    up("AltLeft");
    expect(onChange.mock.calls).toEqual(calls);
  });

  it("with requireModifier ignores a bare key and goes on recording", () => {
    const onChange = vi.fn();
    render(<Stored start="ControlLeft+ShiftLeft+KeyS" onChange={onChange} requireModifier />);
    fireEvent.click(control());
    down("KeyA");
    expect(onChange).not.toHaveBeenCalled();
    expect(control().className).toMatch(/qv-pulse-ring/);
    down("AltLeft");
    down("KeyA");
    expect(onChange).toHaveBeenCalledExactlyOnceWith("AltLeft+KeyA");
  });

  it("removes its listeners when removed from the page", () => {
    const onChange = vi.fn();
    const view = render(<Stored start="KeyA" onChange={onChange} />);
    fireEvent.click(control());
    view.unmount();
    const ev = fireEvent.keyDown(document.body, { code: "KeyB" });
    expect(ev).toBe(true);
    expect(onChange).not.toHaveBeenCalled();
  });
});

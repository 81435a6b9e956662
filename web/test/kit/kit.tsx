// The UI kit on one page for the browser tests: each control with a little state of its own,
// and what the controls report kept in `window.__kit` for the tests to read.
import "../../src/styles/theme.css";
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import { setupTranslations } from "../../src/i18n";
import { HotkeyRecorder } from "../../src/keys";
import { useActivationEvents } from "../../src/stores/activation";
import { Button, Dropdown, ErrorBoundary, Modal, SegmentedTabs, SettingRow, Slider, Toggle } from "../../src/ui";
import { AccentPicker, TintPicker } from "../../src/ui/colour";
import type { Rgb } from "../../src/ui/colour/colour";
import { ActivationBadge } from "../../src/views/shared/ActivationBadge";

interface KitLog {
  changes: string[];
  clicks: number;
  errors: string[];
}
const log: KitLog = { changes: [], clicks: 0, errors: [] };
(window as unknown as { __kit: KitLog }).__kit = log;
const note = (what: string) => log.changes.push(what);

const sizes = [
  { value: "small", label: "Small" },
  { value: "medium", label: "Medium" },
  { value: "large", label: "Large" },
  { value: "huge", label: "Huge" },
] as const;
type Size = (typeof sizes)[number]["value"];

function KitDropdown({ name }: { name: string }) {
  const [value, setValue] = useState<Size>("medium");
  return (
    <SettingRow
      label={name}
      control={
        <Dropdown
          value={value}
          options={sizes}
          onChange={(v) => {
            note(`${name}=${v}`);
            setValue(v);
          }}
        />
      }
    />
  );
}

const segments = [
  { id: "one", label: "One" },
  { id: "two", label: "Two" },
  { id: "three", label: "Three" },
];

function Bomb({ armed }: { armed: boolean }) {
  if (armed) throw new Error("bomb went off");
  return <span>Intact</span>;
}

// The three faces of a failure: the alert with its Reload, a fallback, and nothing.
function Boundaries() {
  const [armed, setArmed] = useState(false);
  const onError = (which: string) => (e: Error) => log.errors.push(`${which}: ${e.message}`);
  return (
    <section aria-label="Boundaries">
      <button type="button" onClick={() => setArmed((a) => !a)}>
        {armed ? "Disarm" : "Arm"}
      </button>
      <div data-boundary="alert">
        <ErrorBoundary label="Kit crashed" onError={onError("alert")}>
          <Bomb armed={armed} />
        </ErrorBoundary>
      </div>
      <div data-boundary="fallback">
        <ErrorBoundary fallback={<span>Fallback shown</span>} onError={onError("fallback")}>
          <Bomb armed={armed} />
        </ErrorBoundary>
      </div>
      <div data-boundary="nothing">
        <ErrorBoundary fallback={null} onError={onError("nothing")}>
          <Bomb armed={armed} />
        </ErrorBoundary>
      </div>
    </section>
  );
}

function Kit() {
  useActivationEvents();
  const [tab, setTab] = useState("one");
  const [toggle, setToggle] = useState(false);
  const [level, setLevel] = useState(40);
  const [dialog, setDialog] = useState(false);
  const [loading, setLoading] = useState(true);
  const [combo, setCombo] = useState("ControlLeft+KeyK");
  const [toggleCombo, setToggleCombo] = useState("AltLeft+Space");
  const [accent, setAccent] = useState<Rgb | null>(null);
  const [tint, setTint] = useState<Rgb | null>([255, 170, 120]);
  const report = (what: string, set: (v: Rgb | null) => void) => (v: Rgb | null) => {
    note(`${what}=${v === null ? "null" : v.join(",")}`);
    set(v);
  };
  return (
    <main className="flex flex-col gap-2 p-4">
      <ActivationBadge />
      <KitDropdown name="Upper size" />
      <SegmentedTabs
        value={tab}
        segments={segments}
        ariaLabel="Kit tabs"
        onChange={(id) => {
          note(`tab=${id}`);
          setTab(id);
        }}
      />
      <SettingRow label="Kit switch" control={<Toggle checked={toggle} onChange={setToggle} />} />
      <SettingRow
        label="Kit level"
        control={
          <Slider
            value={level}
            min={0}
            max={200}
            suffix="%"
            onChange={(v) => {
              note(`level=${v}`);
              setLevel(v);
            }}
          />
        }
      />
      <Button onClick={() => setDialog(true)}>Open dialog</Button>
      <Modal
        open={dialog}
        onClose={() => {
          note("dialog closed");
          setDialog(false);
        }}
        title="Kit dialog"
        footer={<Button onClick={() => setDialog(false)}>Done</Button>}
      >
        <Button>Inside</Button>
      </Modal>
      <Button loading={loading} onClick={() => (log.clicks += 1)}>
        Save
      </Button>
      <button type="button" onClick={() => setLoading((l) => !l)}>
        Toggle loading
      </button>
      <SettingRow label="Kit hotkey" control={<HotkeyRecorder combo={combo} onChange={(c) => (note(`hotkey=${c}`), setCombo(c))} />} />
      <SettingRow
        label="Kit toggle hotkey"
        control={
          <HotkeyRecorder combo={toggleCombo} requireModifier onChange={(c) => (note(`toggle=${c}`), setToggleCombo(c))} />
        }
      />
      <section aria-label="Accent">
        <AccentPicker value={accent} onChange={report("accent", setAccent)} />
      </section>
      <section aria-label="Tint">
        <TintPicker value={tint} onChange={report("tint", setTint)} />
      </section>
      <Boundaries />
      <input aria-label="Elsewhere" />
      {/* Near the bottom of the window, where the list has no room below. */}
      <div className="fixed right-4 bottom-4">
        <KitDropdown name="Lower size" />
      </div>
    </main>
  );
}

setupTranslations();
const root = document.getElementById("root");
if (!root) throw new Error("Root element not found");
createRoot(root).render(
  <StrictMode>
    <Kit />
  </StrictMode>,
);

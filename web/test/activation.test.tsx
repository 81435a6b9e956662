// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { setupTranslations } from "../src/i18n";
import { activationStore, useActivationEvents } from "../src/stores/activation";
import { ActivationBadge } from "../src/views/shared/ActivationBadge";
import { type FakeBridge, installFakeBridge, settle } from "./support/fakeBridge";

let fake: FakeBridge;

function Header() {
  useActivationEvents();
  return <ActivationBadge />;
}

beforeAll(() => {
  setupTranslations();
});
beforeEach(() => {
  fake = installFakeBridge();
  activationStore.setState({ dragPhase: "idle" });
});
afterEach(cleanup);

const event = (phase: unknown) => ({ phase, trigger: null, cursorX: 0, cursorY: 0 });

describe("the activation badge", () => {
  it("starts idle, a polite live region", async () => {
    render(<Header />);
    await act(settle);
    const badge = screen.getByRole("status");
    expect(badge.getAttribute("aria-live")).toBe("polite");
    expect(badge.textContent).toBe("Idle");
  });

  it("follows a drag: amber and pulsing, green and pulsing, then neutral and still", async () => {
    render(<Header />);
    await act(settle);
    const badge = screen.getByRole("status");
    const steps = [
      ["dragging", "Dragging", "rgb(163, 98, 0)", true],
      ["activated", "Activated", "rgb(16, 135, 49)", true],
      ["idle", "Idle", "var(--color-text-secondary)", false],
    ] as const;
    for (const [phase, text, colour, pulsing] of steps) {
      act(() => fake.send("activation-event", event(phase)));
      expect(badge.textContent).toBe(text);
      expect(badge.style.color).toBe(colour);
      expect(badge.querySelector("[data-pulse]") !== null).toBe(pulsing);
    }
  });

  it.each([["undefined", undefined], ["unknown text", "hovering"], ["a number", 2], ["no payload", null]])(
    "an event with %s as its phase leaves the badge as it was",
    async (_what, phase) => {
      render(<Header />);
      await act(settle);
      act(() => fake.send("activation-event", event("dragging")));
      act(() => fake.send("activation-event", phase === null ? null : event(phase)));
      expect(activationStore.getState().dragPhase).toBe("dragging");
      expect(screen.getByRole("status").textContent).toBe("Dragging");
    },
  );

  it("the store keeps following while no badge is drawn, and stops with the listener", async () => {
    function Listener() {
      useActivationEvents();
      return null;
    }
    const view = render(<Listener />);
    await act(settle);
    fake.send("activation-event", event("activated"));
    expect(activationStore.getState().dragPhase).toBe("activated");
    view.unmount();
    await settle();
    fake.send("activation-event", event("idle"));
    expect(activationStore.getState().dragPhase).toBe("activated");
  });
});

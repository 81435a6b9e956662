// What the appearance hooks and the accent picker ask of the core: the preferences record (and
// its later versions) and the system accent. Replies after the stop are dropped.
import { useEffect, useState } from "react";
import { bridge } from "../shell";
import { DEFAULT_ACCENT, type AppearancePreferences, type Rgb } from "./appearance";

interface AccentReply {
  r: number;
  g: number;
  b: number;
}

/** Hands over the record, then each "preferences-changed" one; returns the stop. */
export function followPreferences(onRecord: (prefs: AppearancePreferences) => void): () => void {
  let live = true;
  let stop: (() => void) | undefined;
  const shell = bridge();
  shell.invoke<AppearancePreferences>("get_preferences").then(
    (reply) => {
      if (live) onRecord(reply);
    },
    () => {},
  );
  shell
    .listen<AppearancePreferences>("preferences-changed", (record) => {
      if (live) onRecord(record.payload);
    })
    .then(
      (unlisten) => {
        if (live) stop = unlisten;
        else unlisten();
      },
      () => {},
    );
  return () => {
    live = false;
    stop?.();
  };
}

/** Asks for the system accent once; returns the stop. */
export function askSystemAccent(onAccent: (accent: Rgb) => void): () => void {
  let live = true;
  bridge()
    .invoke<AccentReply>("get_system_accent")
    .then(
      ({ r, g, b }) => {
        if (live) onAccent([r, g, b]);
      },
      () => {},
    );
  return () => {
    live = false;
  };
}

export function useSystemAccent(): Rgb {
  const [accent, setAccent] = useState<Rgb>(DEFAULT_ACCENT);
  useEffect(() => askSystemAccent(setAccent), []);
  return accent;
}

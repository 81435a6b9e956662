import type { SVGProps } from "react";

// Line drawings on a 20 x 20 grid; the stroke takes the current text colour.
const FILE_PAGE = "M5 2.5h6.5L15 6v11.5H5z M11.5 2.5V6H15";

const PATHS = {
  close: "M5 5l10 10 M15 5L5 15",
  minimize: "M4.5 10h11",
  chevron: "M5.5 8l4.5 4.5L14.5 8",
  chevronRight: "M8 5.5l4.5 4.5L8 14.5",
  search: "M8.75 3.5a5.25 5.25 0 1 0 0 10.5a5.25 5.25 0 1 0 0-10.5z M12.6 12.6L16.5 16.5",
  sliders:
    "M3 6.5h14 M3 13.5h14 M7 4.75a1.75 1.75 0 1 0 0 3.5a1.75 1.75 0 1 0 0-3.5z M13 11.75a1.75 1.75 0 1 0 0 3.5a1.75 1.75 0 1 0 0-3.5z",
  bolt: "M11 2.5L4.5 11h5l-1 6.5L15.5 9h-5z",
  dock: "M4 11h12a2 2 0 0 1 0 4H4a2 2 0 0 1 0-4z M7 13h.01 M10 13h.01 M13 13h.01",
  settings:
    "M10 7.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z M10 2.5v2 M10 15.5v2 M2.5 10h2 M15.5 10h2 M4.7 4.7l1.4 1.4 M13.9 13.9l1.4 1.4 M15.3 4.7l-1.4 1.4 M6.1 13.9l-1.4 1.4",
  sparkle: "M10 2.5c.6 4 1.5 6.9 7.5 7.5c-6 .6-6.9 3.5-7.5 7.5c-.6-4-1.5-6.9-7.5-7.5c6-.6 6.9-3.5 7.5-7.5z",
  moon: "M15.5 12.3A6.5 6.5 0 0 1 7.7 4.5a6.5 6.5 0 1 0 7.8 7.8z",
  sun: "M10 6.75a3.25 3.25 0 1 0 0 6.5a3.25 3.25 0 1 0 0-6.5z M10 1.75v1.75 M10 16.5v1.75 M1.75 10h1.75 M16.5 10h1.75 M4.2 4.2l1.2 1.2 M14.6 14.6l1.2 1.2 M15.8 4.2l-1.2 1.2 M5.4 14.6l-1.2 1.2",
  monitor: "M3.5 4h13a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1h-13a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z M10 14v2.5 M6.5 16.5h7",
  keyboard:
    "M3 5.5h14a1 1 0 0 1 1 1v7a1 1 0 0 1-1 1H3a1 1 0 0 1-1-1v-7a1 1 0 0 1 1-1z M5 8.5h.01 M8 8.5h.01 M11 8.5h.01 M14 8.5h.01 M6.5 11.75h7",
  undo: "M7 4.5L3.5 8L7 11.5 M3.5 8H12a4.5 4.5 0 0 1 0 9H9",
  check: "M4.5 10.5l3.5 3.5l7.5-8",
  image:
    "M3.5 4h13a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1h-13a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z M13 6.5a1.5 1.5 0 1 0 0 3a1.5 1.5 0 1 0 0-3z M2.5 14l4.5-4.5l6.5 6.5",
  video: "M3 5.5h9a1 1 0 0 1 1 1v7a1 1 0 0 1-1 1H3a1 1 0 0 1-1-1v-7a1 1 0 0 1 1-1z M13 9l5-3v8l-5-3",
  audio: "M8 15V4.5l8-1.5V13 M5.75 13a2.25 2.25 0 1 0 0 4.5a2.25 2.25 0 1 0 0-4.5z M13.75 11a2.25 2.25 0 1 0 0 4.5a2.25 2.25 0 1 0 0-4.5z",
  archive: "M2.5 4h15v3.5h-15z M3.5 7.5v8.5h13V7.5 M8 10.5h4",
  pdf: FILE_PAGE,
  document: `${FILE_PAGE} M7.5 10.5h5 M7.5 13.5h5`,
  spreadsheet: "M3 4h14v12H3z M3 8h14 M3 12h14 M8 4v12 M12.5 4v12",
  code: "M7 6l-4 4l4 4 M13 6l4 4l-4 4",
  text: "M3.5 5.5h13 M3.5 10h13 M3.5 14.5h8",
  file: FILE_PAGE,
  trash: "M3.5 5.5h13 M8 5.5V3.5h4v2 M5 5.5l.8 11h8.4l.8-11 M8.5 8.5v5 M11.5 8.5v5",
  arrowUp: "M10 16V4 M5 9l5-5l5 5",
  arrowDown: "M10 4v12 M5 11l5 5l5-5",
  arrowLeft: "M16 10H4 M9 5l-5 5l5 5",
  arrowRight: "M4 10h12 M11 5l5 5l-5 5",
  dotsGrid:
    "M5 5h.01 M10 5h.01 M15 5h.01 M5 10h.01 M10 10h.01 M15 10h.01 M5 15h.01 M10 15h.01 M15 15h.01",
  user: "M10 3a3.25 3.25 0 1 0 0 6.5a3.25 3.25 0 1 0 0-6.5z M3.5 17a6.5 6.5 0 0 1 13 0",
  mail: "M3 4.5h14a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1H3a1 1 0 0 1-1-1v-9a1 1 0 0 1 1-1z M2.5 5.5l7.5 5.5l7.5-5.5",
  external: "M9 4.5H4.5v11h11V11 M12 3.5h4.5V8 M16.5 3.5L9.5 10.5",
} as const;

export type IconName = keyof typeof PATHS;
export const ICON_NAMES = Object.keys(PATHS) as IconName[];

/** The drawing of `name`, for a caller that draws it without an <svg> element. */
export function iconPath(name: IconName): string {
  return PATHS[name];
}

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, "name"> {
  name: IconName;
  size?: number;
  strokeWidth?: number;
}

export function Icon({ name, size = 16, strokeWidth = 1.5, ...rest }: IconProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 20 20"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      {...rest}
    >
      <path d={PATHS[name]} />
    </svg>
  );
}

// A drawing of the icon set as a mask over the text colour. An <svg> element is among the
// dearest to create, and every drawn row needs two; this is a plain element with a style
// built once per drawing and size.
import type { CSSProperties } from "react";
import { type IconName, iconPath } from "../../ui/Icon";

const STROKE = 1.5;
const styles = new Map<string, CSSProperties>();

function glyphStyle(name: IconName, size: number): CSSProperties {
  const key = `${name} ${size}`;
  let style = styles.get(key);
  if (!style) {
    const svg =
      `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20" fill="none" stroke="#000" stroke-width="${STROKE}" ` +
      `stroke-linecap="round" stroke-linejoin="round"><path d="${iconPath(name)}"/></svg>`;
    const image = `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
    style = {
      display: "block",
      flexShrink: 0,
      width: size,
      height: size,
      backgroundColor: "currentColor",
      maskImage: image,
      WebkitMaskImage: image,
      maskSize: "100% 100%",
      WebkitMaskSize: "100% 100%",
      maskRepeat: "no-repeat",
      WebkitMaskRepeat: "no-repeat",
    };
    styles.set(key, style);
  }
  return style;
}

export function RowGlyph({ name, size }: { name: IconName; size: number }) {
  return <i aria-hidden="true" style={glyphStyle(name, size)} />;
}

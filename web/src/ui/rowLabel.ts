import { createContext, useContext } from "react";

// The id of the enclosing setting row's label: a switch, slider or list control inside a row
// takes the row's label as its accessible name unless it is given one of its own.
export const RowLabelContext = createContext<string | undefined>(undefined);

export function useRowLabelId(): string | undefined {
  return useContext(RowLabelContext);
}

// Minimise and close for a frameless window; kept out of the drag region so a press acts.
import { currentWindow } from "../../bridge/bridge";
import { Icon, type IconName } from "../../ui/Icon";

export interface WindowButtonsProps {
  /** The stash search window has no minimise button. */
  minimize?: boolean;
}

function run(op: "minimize" | "close") {
  currentWindow()
    [op]()
    .catch((error) => console.error(`window ${op} failed:`, error));
}

function WindowButton({ label, icon, danger, onClick }: { label: string; icon: IconName; danger: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      className={`flex h-[24px] w-[24px] cursor-pointer items-center justify-center rounded-full text-text-secondary transition-colors active:scale-95 ${
        danger ? "hover:bg-danger hover:text-white" : "hover:bg-surface-2 hover:text-text"
      }`}
    >
      <Icon name={icon} size={12} strokeWidth={1.8} />
    </button>
  );
}

export function WindowButtons({ minimize = true }: WindowButtonsProps) {
  return (
    <div data-drag-region="false" className="flex items-center gap-[4px]">
      {minimize && <WindowButton label="Minimize" icon="minimize" danger={false} onClick={() => run("minimize")} />}
      <WindowButton label="Close" icon="close" danger onClick={() => run("close")} />
    </div>
  );
}

import { Icon, type IconName } from "../../../ui/Icon";

/** The 16 px icon at the start of a settings row. */
export const rowIcon = (name: IconName) => <Icon name={name} size={16} />;

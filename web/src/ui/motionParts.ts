// The parts of the animation library the page uses, as one module that loads late: a dynamic
// import of the library itself would keep all of it.
export { AnimatePresence, motion } from "motion/react";

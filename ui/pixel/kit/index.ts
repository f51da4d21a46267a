export { kitCall, kitToast, copyText, type ToastKind } from './kit';
export { kitUpgradeProbe, useKitUpgradeProbe, KIT_UPGRADE_DELAY_MS, type UpgradeState } from './probe';
export { listenOnElement, useListenOnElement } from './listen';
export { colorFromInput, dateFromInput, timeFromInput, timeProblem, isTimeOfDay, TIME_FORMAT_MESSAGE, codeFromParts, isDayKey, dayFromDetail } from './formats';
export { KitCalendar, type KitCalendarProps } from './KitCalendar';
export { KitCodeInput, type KitCodeInputProps } from './KitCodeInput';
export { KitColorPicker, KitDatePicker, KitTimePicker, type KitColorPickerProps, type KitDatePickerProps, type KitTimePickerProps } from './pickers';
export { KitCopyButton, KitCounter, KitSearchField, KitNumberInput, type KitCopyButtonProps, type KitSearchFieldProps, type KitNumberInputProps } from './fields';

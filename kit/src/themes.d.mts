// Types for the UI, which reads the theme table for its theme selector.
export interface Theme {
  name: string;
  bg: string;
  panel: string;
  surface: string;
  ink: string;
  mute: string;
  zinc: string;
  mint: string;
  sky: string;
  coral: string;
  gold: string;
  lavender: string;
  orange: string;
  mono?: boolean;
  glass?: boolean;
}
export declare const THEMES: readonly Theme[];
export declare const THEME_NAMES: readonly string[];

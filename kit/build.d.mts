// Types for the UI build, which imports the kit's build script.
export declare const VERSION: string;
export declare const FOLDER: string;
export declare const STYLESHEET: string;
export declare const SCRIPTS: string[];
export interface KitManifest {
  version: string;
  folder: string;
  stylesheet: string;
  scripts: string[];
  digests: Record<string, string>;
}
export declare function sriDigest(bytes: Uint8Array): string;
export declare function stylesheet(srcDir?: string): string;
export declare function buildKit(outDir?: string, srcDir?: string): KitManifest;

import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export const WEB_DIR = here("../../../");
export const DIST_DIR = here("../../../dist/");
export const HOST_SCRIPTS_DIR = here("../../../../src/platform/scripts/");
export const FIXTURE_SOURCE_DIR = here("../fixture/");
// Screenshots and the component fixture's build go to the build folder.
export const ARTEFACTS_DIR = resolve(process.env.PELMORA_PAGE_ARTEFACTS ?? here("../../../../build/web-page/"));
export const FIXTURE_DIST_DIR = join(ARTEFACTS_DIR, "fixture-dist");
// The app built once more with React's profiling renderer, for the render counts.
export const PROFILED_DIST_DIR = join(ARTEFACTS_DIR, "profiled-dist/");

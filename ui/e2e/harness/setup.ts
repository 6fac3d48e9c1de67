// Vitest setup of the end-to-end tests (vitest.e2e.config.ts).
import { afterAll } from "vitest";

import { cleanUp } from "./cleanup";

afterAll(cleanUp);

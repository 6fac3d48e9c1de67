import { describe, expect, it } from "vitest";
import { lacksPassword } from "./protectRules";

describe("protect passwords", () => {
  it.each([
    ["", "", true],
    ["user", "", false],
    ["", "owner", false],
    [" ", "", false],
  ])("user %j and owner %j lack a password: %s", (user, owner, lacking) => {
    expect(lacksPassword(user, owner)).toBe(lacking);
  });
});

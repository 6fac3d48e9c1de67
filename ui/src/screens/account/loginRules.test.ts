import { describe, expect, it } from "vitest";
import { CONNECTION_ERROR, formProblem, GENERIC_ERROR, refusalText, rejectionText } from "./loginRules";

describe("sign-in form rules", () => {
  it.each([
    ["login", "", "pw", "", "auth_error_required"],
    ["login", "a@x.vn", "", "", "auth_error_required"],
    ["login", " ", " ", "", null],
    ["login", "a@x.vn", "pw", "other", null],
    ["register", "a@x.vn", "pw", "other", "auth_error_mismatch"],
    ["register", "", "pw", "other", "auth_error_required"],
    ["register", "a@x.vn", "pw", "pw", null],
  ] as const)("%s %o/%o/%o -> %s", (mode, email, password, confirmation, problem) => {
    expect(formProblem(mode, email, password, confirmation)).toBe(problem);
  });

  it.each([
    [{ message: "Wrong password", error: "INVALID_CREDENTIALS" }, "Wrong password"],
    [{ message: null, error: "INVALID_CREDENTIALS" }, "INVALID_CREDENTIALS"],
    [{ message: "", error: null }, GENERIC_ERROR],
  ])("a refusal %o shows %s", (fields, text) => {
    expect(refusalText({ success: false, user: null, ...fields })).toBe(text);
  });

  it.each([
    ["Network error: Could not connect to server", "Network error: Could not connect to server"],
    [new Error("boom"), "boom"],
    [new Error(""), CONNECTION_ERROR],
    [undefined, CONNECTION_ERROR],
  ])("a rejection %o shows %s", (rejection, text) => {
    expect(rejectionText(rejection)).toBe(text);
  });
});

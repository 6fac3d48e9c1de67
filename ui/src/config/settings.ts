// Settings compiled into the front end. The maker's home page defaults to a
// reserved name that never resolves; a release build sets the real one
// (ZARVO_HOME_PAGE_URL / ZARVO_HOME_PAGE_NAME at configure time).
export const APP_VERSION = "0.1.0";
export const PRODUCT_NAME = "Zarvo";
export const HOME_PAGE_URL: string = import.meta.env.VITE_HOME_PAGE_URL || "https://zarvo.invalid/";
export const HOME_PAGE_NAME: string = import.meta.env.VITE_HOME_PAGE_NAME || "Zarvo";

/** Whether the page runs on macOS; fixed when the front end loads, it picks the header layout. */
export const isMac: boolean = navigator.userAgent.includes("Mac");

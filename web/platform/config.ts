/** Deployment settings, fixed at build time (the same values the native core was built with). */
export const serviceOrigin: string = __VELMO_SERVICE_ORIGIN__;
export const fileHosts: readonly string[] = [__VELMO_FILE_HOST_1__, __VELMO_FILE_HOST_2__];

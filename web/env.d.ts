declare const __VELMO_SERVICE_ORIGIN__: string;
declare const __VELMO_FILE_HOST_1__: string;
declare const __VELMO_FILE_HOST_2__: string;

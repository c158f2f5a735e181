/** Dispatched on the panel's window when the user's templates changed on the service. */
export const templatesUpdatedEvent = "velmo:templates-updated";

export function notifyTemplatesUpdated(): void {
  window.dispatchEvent(new Event(templatesUpdatedEvent));
}

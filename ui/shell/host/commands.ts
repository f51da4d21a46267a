// The host commands a page can send, by name. The host declares the same
// names in host/src/bridge/commands.hpp; commands.test.ts holds the two equal.
export const HOST_COMMANDS = Object.freeze({
  googleLogin: 'google_login',
  signInManualAddress: 'signin.manual_address',
  notificationIsPermissionGranted: 'notification.is_permission_granted',
  notificationRequestPermission: 'notification.request_permission',
  notificationNotify: 'notification.notify',
  windowSetAlwaysOnTop: 'window.set_always_on_top',
  windowIsAlwaysOnTop: 'window.is_always_on_top',
  windowSetCloseGuard: 'window.set_close_guard',
  windowCloseSaved: 'window.close_saved',
} as const);

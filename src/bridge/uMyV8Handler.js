// TMyV8Handler.Execute, run in the page: `cef` is the engine layer's renderer API.
(function (cef) {
  'use strict';
  return function Execute(name, object, args) {
    if (name !== 'closeSelf') return cef.NotHandled;
    const retval = 'My Value!';
    const message = cef.NewProcessMessage('lv_vido_close_message');
    // Only a string first argument is carried; anything else, and every further argument, is not.
    if (args.length > 0 && typeof args[0] === 'string') cef.SetString(message, 0, args[0]);
    cef.SendProcessMessage(cef.PID_BROWSER, message);
    return cef.Handled(retval);
  };
})

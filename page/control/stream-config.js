// Stream bridge address and the texts shown when it cannot be reached. The
// packaging step rewrites these three literals for each bridge port.
export const obsBase = "http://127.0.0.1:43183";
export const bridgeUnavailableStatus = "OBS bridge unavailable. Close the app and launch it using the installed Kinovent shortcut.";
export const bridgeUnavailableNotice = "OBS bridge unavailable · open from installed shortcut";

// A heart-rate strap for the page's real Web Bluetooth calls, made with the
// DevTools protocol's Bluetooth emulation: BluetoothEmulation on the browser
// session (the central, the peripheral and its GATT answers) and
// DeviceAccess on the page session (the device chooser).
//
// Every GATT step of the page waits until this strap answers it. By default
// it answers at once with success; `hold(kind)` keeps the next answer of a
// kind ("connection", "discovery", "prompt") until the test releases it.
// The protocol has no way to push a notification, so `send(bytes)` has the
// page read its own characteristic and answers the read with the bytes: the
// value reaches the page's `characteristicvaluechanged` listener as a
// notification would.
const uuid = (short) => `0000${short}-0000-1000-8000-00805f9b34fb`;
export const HEART_RATE = uuid('180d');
const MEASUREMENT = uuid('2a37');
const CLIENT_CONFIG = uuid('2902'); // without it starting notifications fails

export async function virtualStrap(browser, context, page, { address = '0A:0B:0C:0D:0E:0F', name = 'Strap HR-7' } = {}) {
  const central = await browser.newBrowserCDPSession();
  const chooser = await context.newCDPSession(page);
  const seen = { prompts: [], gatt: [], characteristic: [] };
  const holds = new Map(); // kind -> resolve function of the held answer's release
  const reads = [];

  const answerLater = async (kind, answer) => {
    const held = holds.get(kind);
    if (held) {
      holds.delete(kind);
      held.waiting(answer);
      return;
    }
    await answer();
  };

  central.on('BluetoothEmulation.gattOperationReceived', (e) => {
    seen.gatt.push(e.type);
    answerLater(e.type, () => central.send('BluetoothEmulation.simulateGATTOperationResponse', { address: e.address, type: e.type, code: 0 })).catch(() => {});
  });
  let characteristicId = null;
  central.on('BluetoothEmulation.characteristicOperationReceived', (e) => {
    seen.characteristic.push(e.type);
    if (e.type === 'read') {
      reads.shift()?.(e);
      return;
    }
    central.send('BluetoothEmulation.simulateCharacteristicOperationResponse', { characteristicId: e.characteristicId, type: e.type, code: 0 }).catch(() => {});
  });
  // The chooser event can come more than once for one request; answering an
  // id twice ends the browser, so each id is answered once.
  const answered = new Set();
  chooser.on('DeviceAccess.deviceRequestPrompted', (e) => {
    if (answered.has(e.id) || !e.devices.some((d) => d.id === address)) return;
    answered.add(e.id);
    seen.prompts.push(e.id);
    answerLater('prompt', (cancel) =>
      cancel === 'cancel'
        ? chooser.send('DeviceAccess.cancelPrompt', { id: e.id })
        : chooser.send('DeviceAccess.selectPrompt', { id: e.id, deviceId: address }),
    ).catch(() => {});
  });

  await central.send('BluetoothEmulation.enable', { state: 'powered-on', leSupported: true });
  await central.send('BluetoothEmulation.simulatePreconnectedPeripheral', { address, name, manufacturerData: [], knownServiceUuids: [HEART_RATE] });
  const { serviceId } = await central.send('BluetoothEmulation.addService', { address, serviceUuid: HEART_RATE });
  ({ characteristicId } = await central.send('BluetoothEmulation.addCharacteristic', {
    serviceId,
    characteristicUuid: MEASUREMENT,
    properties: { notify: true, read: true },
  }));
  await central.send('BluetoothEmulation.addDescriptor', { characteristicId, descriptorUuid: CLIENT_CONFIG });
  await chooser.send('DeviceAccess.enable');

  return {
    seen,
    // Keeps the next answer of this kind; the returned function sends it
    // (for "prompt", release('cancel') closes the chooser instead) and its
    // `arrived` promise settles once the page's request is there.
    hold(kind) {
      const ready = new Promise((resolve) => holds.set(kind, { waiting: resolve }));
      const release = async (arg) => (await ready)(arg);
      release.arrived = ready.then(() => true);
      return release;
    },
    // One measurement value, as bytes, delivered to the page's listener.
    async send(bytes) {
      const read = new Promise((resolve) => reads.push(resolve));
      const done = page.evaluate(() => window.kinoventStudio.heartRate.state.studioHrChar.readValue().then(() => true));
      await read;
      await central.send('BluetoothEmulation.simulateCharacteristicOperationResponse', {
        characteristicId,
        type: 'read',
        code: 0,
        data: Buffer.from(bytes).toString('base64'),
      });
      return done;
    },
    // The strap switched off or out of range.
    drop: () => central.send('BluetoothEmulation.simulateGATTDisconnection', { address }),
    async close() {
      await central.send('BluetoothEmulation.disable').catch(() => {});
      await central.detach().catch(() => {});
      await chooser.detach().catch(() => {});
    },
  };
}

// A stand-in for the browser's SpeechRecognition, written from the Web
// Speech API contract the page relies on: start() (optionally with an
// audio track), abort(), and the events start, audiostart, speechstart,
// result (a SpeechRecognitionEvent with resultIndex and results, each result
// a list of alternatives with isFinal), error ({error}) and end. Installed
// before the page's own script; tests drive it through window.__speech.
export function speechStandIn() {
  const made = [];
  class StandInRecognition extends EventTarget {
    constructor() {
      super();
      this.lang = '';
      this.continuous = false;
      this.interimResults = false;
      this.maxAlternatives = 1;
      this.running = false;
      this.starts = [];
      this.results = [];
      made.push(this);
    }
    start(track) {
      if (this.running) throw new DOMException('recognition has already started', 'InvalidStateError');
      this.running = true;
      this.starts.push(track ? track.kind : null);
      setTimeout(() => {
        this.fire('start');
        this.fire('audiostart');
      }, 0);
    }
    abort() {
      this.running = false;
    }
    stop() {
      this.end();
    }
    fire(type, extra = {}) {
      const event = Object.assign(new Event(type), extra);
      this.dispatchEvent(event);
      this[`on${type}`]?.(event);
    }
    // One result: transcripts[0] first, the rest its alternatives.
    say(transcripts, isFinal = true) {
      const list = transcripts.map((transcript, i) => ({ transcript, confidence: 1 - i / 10 }));
      const result = Object.assign(list, { isFinal, item: (k) => list[k] });
      this.results.push(result);
      this.fire('speechstart');
      this.fire('result', { resultIndex: this.results.length - 1, results: this.results });
    }
    error(code) {
      this.fire('error', { error: code, message: '' });
    }
    end() {
      this.running = false;
      this.results = [];
      this.fire('end');
    }
  }
  window.SpeechRecognition = StandInRecognition;
  window.webkitSpeechRecognition = StandInRecognition;
  window.__speech = {
    made,
    get live() {
      return made.at(-1);
    },
    say: (...t) => made.at(-1).say(t),
  };
}

// Browser switches for Chromium's fake microphone.
export const FAKE_MEDIA = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];

#!/usr/bin/python3
"""A small amplifier for the README's measurement, made of numbers: the sweep (24-bit mono WAV)
through a second-order high-pass at 40 Hz, a +3 dB presence peak at 2.5 kHz, a low-pass at
15 kHz, a little 2nd and 3rd harmonic distortion and noise 80 dB down, a quarter of a second
late, as a 24-bit WAV recording."""
import sys
import wave

import numpy as np


def read_pcm24(path):
    with wave.open(path) as w:
        raw = np.frombuffer(w.readframes(w.getnframes()), dtype=np.uint8).reshape(-1, 3)
        rate = w.getframerate()
    values = raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16)
    values = np.where(values >= 1 << 23, values - (1 << 24), values)
    return values / float(1 << 23), rate


def write_pcm24(path, samples, rate):
    values = np.clip(np.round(samples * (1 << 23)), -(1 << 23), (1 << 23) - 1).astype(np.int32)
    raw = np.stack([values & 0xFF, (values >> 8) & 0xFF, (values >> 16) & 0xFF], axis=1).astype(np.uint8)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(3)
        w.setframerate(rate)
        w.writeframes(raw.tobytes())


def response(f):
    s = 2j * np.pi * f
    high = (2 * np.pi * 40) ** 2
    low = (2 * np.pi * 15000) ** 2
    peak_w, a, q = 2 * np.pi * 2500, 10 ** (3 / 40), 1.2
    h = s * s / (s * s + s * np.sqrt(2 * high) + high)
    h *= low / (s * s + s * np.sqrt(2 * low) + low)
    h *= (s * s + s * a * peak_w / q + peak_w ** 2) / (s * s + s * peak_w / (a * q) + peak_w ** 2)
    return h


def main():
    sweep, rate = read_pcm24(sys.argv[1])
    delay = int(0.25 * rate)
    n = len(sweep) + delay + rate
    x = np.zeros(n)
    x[delay:delay + len(sweep)] = sweep
    # The distortion at four times the rate, so that no harmonic folds back; the converter's
    # anti-alias filter keeps what lies below half the rate.
    fine = np.fft.irfft(np.fft.rfft(x), 4 * n) * 4
    fine = fine + 0.02 * fine * fine + 0.3 * fine * fine * fine
    spectrum = np.fft.rfft(fine)[: n // 2 + 1] / 4
    spectrum[-1] = 0
    spectrum *= response(np.fft.rfftfreq(n, 1 / rate))
    y = np.fft.irfft(spectrum, n)[: len(sweep) + delay + rate // 2]
    y += np.random.default_rng(7).normal(0, 0.18 * 10 ** (-80 / 20), len(y))
    write_pcm24(sys.argv[2], y, rate)


if __name__ == "__main__":
    main()

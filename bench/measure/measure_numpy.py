#!/usr/bin/python3
"""The peer of the sweep analysis: the same method written with numpy.

Reads sweep.f32 and recording.f32 (raw float32, 48 kHz) from the folder given, deconvolves the
recording with the sweep's regularised inverse, windows out the linear response and the 2nd and
3rd harmonics' and a noise window for each, and takes the 13 band means. Prints the median of
the repetitions' seconds.
"""
import math
import statistics
import sys
import time

import numpy as np

RATE = 48000.0
FROM, TO, SECONDS = 10.0, 0.49 * RATE, 10.0


def fast_length(n):
    n += n % 2
    while True:
        m = n
        for f in (2, 3, 5):
            while m % f == 0:
                m //= f
        if m == 1:
            return n
        n += 2


def window(before, after):
    j = np.arange(-before, after)
    w = np.ones(len(j))
    rise, fall = before / 2, after / 2
    up = (j < 0) & (-j > rise)
    w[up] = 0.5 - 0.5 * np.cos(np.pi * (before + j[up]) / rise)
    down = (j >= 0) & (j > fall)
    w[down] = 0.5 - 0.5 * np.cos(np.pi * (after - j[down]) / fall)
    return j, w


def segment_spectrum(h, centre, j, w, m):
    segment = np.zeros(m)
    segment[j % m] = h[(centre + j) % len(h)] * w
    return np.fft.rfft(segment)


def band_mean(freqs, power, lower, upper):
    inside = (freqs >= lower) & (freqs <= upper)
    u = np.log(freqs[inside])
    return np.trapz(power[inside], u) / (u[-1] - u[0])


def analyse(sweep, recording):
    n = fast_length(len(sweep) + len(recording))
    x = np.fft.rfft(sweep, n)
    y = np.fft.rfft(recording, n)
    power = np.abs(x) ** 2
    floor = 1e-6 * power.max()
    h = np.fft.irfft(y * np.conj(x) / (power + floor), n)
    ref = np.fft.irfft(power / (power + floor), n)
    lag = int(np.argmax(np.abs(h[: len(recording)])))
    sweep_samples = int(round(SECONDS * RATE))
    lead = [sweep_samples * math.log(k) / math.log(TO / FROM) if k > 1 else 0 for k in range(5)]
    m = 1 << math.ceil(math.log2(2 * RATE))
    q = m // 4
    freqs = np.arange(m // 2 + 1) * RATE / m
    j, w = window(min(int(lead[2]) // 2, q), 2 * q)
    linear = np.abs(segment_spectrum(h, lag, j, w, m)) ** 2 / np.abs(segment_spectrum(ref, 0, j, w, m)) ** 2
    harmonics = []
    for k in (2, 3):
        j, w = window(min(int(lead[k + 1] - lead[k]) // 2, q), min(int(lead[k] - lead[k - 1]) // 2, q))
        r = np.abs(segment_spectrum(ref, 0, j, w, m)) ** 2
        harmonics.append(np.abs(segment_spectrum(h, lag - int(lead[k]), j, w, m)) ** 2 / r)
        harmonics.append(np.abs(segment_spectrum(h, lag + int(lead[k]), j, w, m)) ** 2 / r)
    levels = []
    for e in (15, 18, 21, 24, 27, 30, 33, 36, 39, 40, 41, 42, 43):
        centre = 10 ** (e / 10)
        lower, upper = centre / 10 ** 0.05, centre * 10 ** 0.05
        levels.append(10 * math.log10(band_mean(freqs[1:], linear[1:], lower, upper)))
        for k, power_k in zip((2, 2, 3, 3), harmonics):
            if k * upper <= TO:
                band_mean(freqs[1:], power_k[1:], k * lower, k * upper)
    return levels


def main():
    folder = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    sweep = np.fromfile(folder + "/sweep.f32", dtype=np.float32).astype(np.float64)
    recording = np.fromfile(folder + "/recording.f32", dtype=np.float32).astype(np.float64)
    seconds = []
    for _ in range(repetitions):
        start = time.perf_counter()
        levels = analyse(sweep, recording)
        seconds.append(time.perf_counter() - start)
    assert all(abs(level + 6.02) < 0.05 for level in levels), levels
    print(statistics.median(seconds))


if __name__ == "__main__":
    main()

// The writer's number formatting gives exactly the characters of printf's
// "%g", "%f" and "%d" under the "C" locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "export/format.h"

namespace {

// The returned pointer marks one past the last character written, so the string is cut from that
// range and needs no terminating zero in the buffer.
std::string Ours(char* (*format)(char*, double), double value) {
  char buffer[zelvrml::kMaxFixedChars];
  char* end = format(buffer, value);
  return std::string(buffer, end);
}

// The pattern must take exactly one double. The 16 extra characters leave space for the
// terminating zero, and snprintf cuts a longer result short instead of writing past the buffer.
std::string Printf(const char* pattern, double value) {
  char buffer[zelvrml::kMaxFixedChars + 16];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

// Values that exercise the format switches, rounding carries and specials.
std::vector<double> SpecialValues() {
  // "%g" keeps six significant digits and changes to exponent form below 1e-4 and from 1e6 up. The
  // choice is made after rounding: 999999 prints as "999999", but 999999.5 rounds up to "1e+06".
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.5,
                                1e-4,
                                9.99999e-5,
                                9.999995e-5,
                                1e-5,
                                0.0001,
                                123456,
                                999999,
                                999999.5,
                                9999995,
                                1e6,
                                1e-6,
                                1e15,
                                1e16,
                                1e17,
                                123456789.0,
                                0.1,
                                0.2,
                                0.3,
                                1.0 / 3.0,
                                2.0 / 3.0,
                                3.1415,
                                0.785375,
                                255.0,
                                128.0 / 255.0,
                                1e300,
                                -1e-300,
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN()};
  for (int i = 0; i <= 255; ++i) values.push_back(i / 255.0);
  // Exact ties at the seventh digit, and values around the rounding carries.
  for (double tie : {123456.5, 1234565.0, 1234575.0, 9999995.0, 999999.5, 100000.5, 0.5, 12345.65,
                     1.0000005, 9.9999995, 0.00012345650000000001}) {
    // An exact tie goes to the even digit: 123456.5 prints as "123456", while the next double
    // above it prints as "123457". The neighbours on both sides show that digits far beyond the
    // seventh still decide the rounding.
    values.push_back(tie);
    values.push_back(-tie);
    values.push_back(std::nextafter(tie, 0.0));
    values.push_back(std::nextafter(tie, 1e300));
  }
  // Crosses the change of form one integer at a time: 999999 stays plain and 1000000 becomes
  // "1e+06".
  for (int i = 999990; i <= 1000010; ++i) values.push_back(i);
  // Seven-digit numbers ending in 5 are exact ties: 9999905 goes down to "9.9999e+06" and 9999915
  // goes up to "9.99992e+06".
  for (int i = 9999900; i <= 10000100; i += 5) values.push_back(i);
  for (int e = -40; e <= 40; ++e) {
    // Both sides of every power of ten, as doubles and as floats: the
    // decade of the value is decided there.
    const double power = std::pow(10.0, e);
    const float powerFloat = static_cast<float>(power);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, 1e300));
    // Both arguments must be floats. With a double as the second one, nextafter would step to the
    // neighbouring double, which lies far closer than the neighbouring float.
    values.push_back(std::nextafter(powerFloat, 0.0f));
    values.push_back(powerFloat);
    values.push_back(std::nextafter(powerFloat, 1e30f));
    values.push_back(std::pow(10.0, e));
    // Lies next to the halfway point where six nines round up and carry into the next decade,
    // which changes the exponent too.
    values.push_back(9.999995 * std::pow(10.0, e));
    values.push_back(-5.5 * std::pow(10.0, e));
  }
  return values;
}

}  // namespace

TEST(WriterFormat, MatchesPrintfOnSpecialValues) {
  // snprintf takes its decimal point from the process locale, so a locale with a decimal comma
  // would spoil the reference strings.
  std::setlocale(LC_NUMERIC, "C");
  for (double v : SpecialValues()) {
    // Seventeen significant digits identify a double uniquely, so a reported value can be typed
    // back in exactly.
    EXPECT_EQ(Ours(zelvrml::FormatG, v), Printf("%g", v)) << "value " << Printf("%.17g", v);
    EXPECT_EQ(Ours(zelvrml::FormatF, v), Printf("%f", v)) << "value " << Printf("%.17g", v);
  }
}

// Every class of float, drawn from random bit patterns, as the writer passes
// them (float promoted to double), and the camera's divided values.
TEST(WriterFormat, MatchesPrintfOnRandomFloats) {
  std::setlocale(LC_NUMERIC, "C");
  // The fixed seed repeats the same bit patterns on each run, so a failure can be reproduced.
  std::mt19937 random(20261222u);
  std::uniform_real_distribution<float> scene(-1e4f, 1e4f);
  // Caps the output of a broken formatter. The limit is tested between rounds, and one round can
  // add up to five mismatches, so the total may reach 14.
  int mismatches = 0;
  for (int i = 0; i < 400000 && mismatches < 10; ++i) {
    uint32_t bits = random();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) continue;
    float s = scene(random);
    // Integers up to 2^24 hold many exact ties at the seventh digit.
    double integer = static_cast<double>(bits >> 8);
    // Dividing by 8 adds ties with a fraction: 987652 / 8 is 123456.5.
    for (double v : {static_cast<double>(f), static_cast<double>(s), integer, integer / 8}) {
      std::string ours = Ours(zelvrml::FormatG, v), theirs = Printf("%g", v);
      if (ours != theirs) {
        ++mismatches;
        ADD_FAILURE() << "%g of " << Printf("%.9g", v) << ": " << ours << " vs " << theirs;
      }
    }
    double divided = s / 1000.0;
    std::string ours = Ours(zelvrml::FormatF, divided), theirs = Printf("%f", divided);
    if (ours != theirs) {
      ++mismatches;
      ADD_FAILURE() << "%f of " << Printf("%.17g", divided) << ": " << ours << " vs " << theirs;
    }
  }
}

TEST(WriterFormat, Integers) {
  std::vector<long> values = {0L,
                              1L,
                              -1L,
                              42L,
                              2147483647L,
                              -2147483647L - 1L,
                              1234567890123L,
                              std::numeric_limits<long>::max(),
                              std::numeric_limits<long>::min()};
  // Each change of the digit count.
  for (long power = 1; power <= std::numeric_limits<long>::max() / 10; power *= 10) {
    // The loop bound of max / 10 keeps 10 * power - 1 from overflowing. For power 100 the values
    // are 99, 100, 101 and 999.
    for (long v : {power - 1, power, power + 1, 10 * power - 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (long v : values) {
    char buffer[zelvrml::kMaxNumberChars];
    char reference[64];
    std::snprintf(reference, sizeof reference, "%ld", v);
    // The string is built after FormatInt has returned, so it reads the finished characters up to
    // the returned end.
    EXPECT_EQ(std::string(buffer, zelvrml::FormatInt(buffer, v)), reference);
  }
}

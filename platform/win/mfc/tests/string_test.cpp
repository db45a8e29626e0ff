/*
 * Checks the text class and its array as plain values, with no window involved. Formatting is
 * tested for length and conversions, then cutting, searching and editing, including arguments out
 * of range. The buffer test follows the cycle of borrowing raw storage, writing to it and
 * releasing it, which has to happen in that order for the length to be right. The array test shows
 * that elements are copies kept in order.
 */
#include <afxcoll.h>
#include <afxwin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(CStringFormat, LongTextIsNotTruncated) {
  const std::string body(5000, 'x');
  CString s;
  s.Format("<%s|%d>", body.c_str(), 42);
  // The five extra characters are the two brackets, the bar and the two digits of 42.
  ASSERT_EQ(s.GetLength(), 5000 + 5);
  EXPECT_EQ(std::string(s), "<" + body + "|42>");

  // Format replaces the earlier text, so an empty result leaves nothing of the 5005 characters.
  s.Format("%s", "");
  EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringFormat, Conversions) {
  struct Case {
    CString got;
    const char* want;
  };
  // The arguments go on through a C variadic call, where a float such as 1.5f is promoted to
  // double; that is why %f suits both.
  auto fmt = [](const char* f, auto... args) {
    CString s;
    s.Format(f, args...);
    return s;
  };
  // A width is a minimum, so 125 is not cut by %02d. The shift turns 1572864 into 1, dropping the
  // half. 0.005 rounds up because its nearest double lies slightly above it.
  const Case cases[] = {
      {fmt("%d", -7), "-7"},
      {fmt("%04d", 5), "0005"},
      {fmt("%04d", 10000), "10000"},
      {fmt("%02dSec", 125), "125Sec"},
      {fmt("%0.2f", 1.5f), "1.50"},
      {fmt("%.2f", 1024.0), "1024.00"},
      {fmt("%.2f", 0.005), "0.01"},
      {fmt("file: %04d, size: %0.2fG, time %02d:%02d", 3, 1.5, 1, 0), "file: 0003, size: 1.50G, time 01:00"},
      {fmt("%s%s", "C:\\DizodOda\\", "a.jpg"), "C:\\DizodOda\\a.jpg"},
      {fmt("%dM", 1572864u >> 20), "1M"},
      {fmt("%s", "\xBF\xA1\xB7\xAF"), "\xBF\xA1\xB7\xAF"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(CStringFormat, AppendFormatKeepsTheText) {
  CString s("a");
  s.AppendFormat("%d-%s", 1, "b");
  EXPECT_STREQ(s, "a1-b");
}

TEST(CString, SubstringsClampOutOfRange) {
  const CString s("Hello");
  struct Case {
    CString got;
    const char* want;
  };
  // Counts are limited to what is there, and negative ones give an empty string. A negative start
  // counts as 0, so Mid(-3, 2) is "He".
  const Case cases[] = {
      {s.Left(2), "He"},    {s.Left(0), ""},        {s.Left(-1), ""},   {s.Left(99), "Hello"}, {s.Right(3), "llo"},
      {s.Right(-2), ""},    {s.Right(99), "Hello"}, {s.Mid(1), "ello"}, {s.Mid(1, 2), "el"},   {s.Mid(-3, 2), "He"},
      {s.Mid(3, 99), "lo"}, {s.Mid(5), ""},         {s.Mid(99, 1), ""}, {s.Mid(1, -1), ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(CString, Search) {
  const CString s("C:\\Dir\\file.avi");
  EXPECT_EQ(s.Find('\\'), 2);
  // The search begins at index 3, past the first backslash, but the result still counts from the
  // start of the string.
  EXPECT_EQ(s.Find('\\', 3), 6);
  EXPECT_EQ(s.Find('z'), -1);
  EXPECT_EQ(s.Find('C', 99), -1);
  EXPECT_EQ(s.Find("file"), 7);
  EXPECT_EQ(s.Find("file", 8), -1);
  EXPECT_EQ(s.ReverseFind('\\'), 6);
  EXPECT_EQ(s.ReverseFind('z'), -1);
  EXPECT_EQ(CString().ReverseFind('a'), -1);
}

TEST(CString, ValueOperations) {
  CString a("ab");
  CString b = a;
  b += "cd";
  b += 'e';
  EXPECT_STREQ(a, "ab");
  EXPECT_STREQ(b, "abcde");
  EXPECT_TRUE(a + "cde" == b);
  EXPECT_TRUE("ab" + CString("cde") == b);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a == "ab");
  EXPECT_EQ(b.GetLength(), 5);
  EXPECT_EQ(b[1], 'b');
  b.Empty();
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_STREQ(CString(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);

  CString r("a.b.c");
  EXPECT_EQ(r.Replace(".", "::"), 2);
  EXPECT_STREQ(r, "a::b::c");
  CString t("  x y \t");
  EXPECT_STREQ(t.Trim(), "x y");
}

TEST(CString, BufferRoundTrip) {
  CString s("abc");
  char* p = s.GetBuffer(100);
  EXPECT_STREQ(p, "abc");
  std::strcpy(p, "a much longer text than before");
  // Without an argument the length is taken from the terminating zero, here 30. Until then the
  // object does not know what was written through the pointer.
  s.ReleaseBuffer();
  EXPECT_STREQ(s, "a much longer text than before");
  EXPECT_EQ(s.GetLength(), 30);

  p = s.GetBuffer(0);
  p[1] = '\0';
  s.ReleaseBuffer();
  EXPECT_STREQ(s, "a");

  p = s.GetBufferSetLength(3);
  p[0] = 'x';
  p[1] = 'y';
  p[2] = 'z';
  // The explicit length overrides the text in the buffer: 'z' was written but is cut off.
  s.ReleaseBuffer(2);
  EXPECT_STREQ(s, "xy");
}

TEST(CStringArray, OrderedOwnedCopies) {
  CStringArray arr;
  {
    char name[] = "first";
    EXPECT_EQ(arr.Add(name), 0);
    // Changing the source after Add must not reach the stored element, which is still "first"
    // below.
    name[0] = 'X';
  }
  EXPECT_EQ(arr.Add(CString("second")), 1);
  arr.Add("third");
  ASSERT_EQ(arr.GetSize(), 3);
  EXPECT_EQ(arr.GetCount(), 3);
  EXPECT_STREQ(arr.GetAt(0), "first");
  EXPECT_STREQ(arr[2], "third");
  arr.SetAt(1, "middle");
  EXPECT_STREQ(arr[1], "middle");
  // The later elements move down by one, so "middle" is now at index 0.
  arr.RemoveAt(0);
  EXPECT_STREQ(arr[0], "middle");
  arr.RemoveAll();
  EXPECT_EQ(arr.GetSize(), 0);
  EXPECT_TRUE(arr.IsEmpty());
}

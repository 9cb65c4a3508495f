/*
 * Checks a hash table that maps text keys to plain pointers and gets its compare and hash
 * functions from the caller. The tests cover colliding keys, duplicates, removal, bucket counts
 * and a table that lacks one of the two functions. The stored values are local variables, so the
 * table must not free them.
 */
#include "status/HashTable.h"

#include <gtest/gtest.h>

#include <string>

TEST(HashTable, KeysAreToldApartWithinABucket)
{
    THashTable table(0, KeyTextCompare, KeyTextHash);
    std::string ab = "AB", ba = "BA", lower = "ab";
    int first = 1, second = 2, third = 3;
    // Equal hashes put both keys into one bucket, so only the compare function can tell them
    // apart.
    EXPECT_EQ(KeyTextHash(ab.c_str()), KeyTextHash(ba.c_str()));
    EXPECT_EQ(KeyTextHash(""), 0);
    table.Add(ab.c_str(), &first);
    table.Add(ba.c_str(), &second);
    table.Add(lower.c_str(), &third);
    EXPECT_EQ(table.LookUp("AB"), &first);
    EXPECT_EQ(table.LookUp("BA"), &second);
    EXPECT_EQ(table.LookUp("ab"), &third);
    EXPECT_EQ(table.LookUp("Ab"), nullptr);
    EXPECT_EQ(table.Count(), 3);

    // The refused duplicate must change neither the stored value nor the count.
    EXPECT_THROW(table.Add("AB", &third), EHashTableException);
    EXPECT_EQ(table.LookUp("AB"), &first);
    EXPECT_EQ(table.Count(), 3);
}

TEST(HashTable, RemoveAndClear)
{
    THashTable table(0, KeyTextCompare, KeyTextHash);
    int a = 1, b = 2;
    table.Add("12", &a);
    table.Add("513", &b);
    EXPECT_EQ(table.LookUpAndRemove("999"), nullptr);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.LookUpAndRemove("12"), &a);
    EXPECT_EQ(table.LookUpAndRemove("12"), nullptr);
    EXPECT_EQ(table.Count(), 1);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.LookUp("513"), nullptr);
    table.Add("513", &b);
    EXPECT_EQ(table.LookUp("513"), &b);
}

TEST(HashTable, SizesAndMissingFunctions)
{
    // Sizes below 4 are replaced by 97; from 4 on the size is taken as given.
    for (int size : {0, 1, 2, 3})
        EXPECT_EQ(THashTable(size, KeyTextCompare, KeyTextHash).Size(), 97);
    EXPECT_EQ(THashTable(4, KeyTextCompare, KeyTextHash).Size(), 4);
    EXPECT_EQ(THashTable(211, KeyTextCompare, KeyTextHash).Size(), 211);

    int a = 1;
    THashTable noHash(0, KeyTextCompare, nullptr);
    noHash.Add("x", &a); // silently adds nothing
    EXPECT_EQ(noHash.Count(), 0);
    // Adding without a hash function is ignored, but looking up or removing throws.
    try {
        noHash.LookUp("x");
        FAIL();
    } catch (const EHashTableException& e) {
        EXPECT_STREQ(e.what(), "Unable to create hash value for current key @ THashTable.LookUp");
    }
    EXPECT_THROW(noHash.LookUpAndRemove("x"), EHashTableException);

    THashTable noCompare(0, nullptr, KeyTextHash);
    noCompare.Add("x", &a);
    noCompare.Add("x", &a); // nothing to compare with: no duplicate check
    EXPECT_EQ(noCompare.Count(), 2);
    // Both entries are stored, yet without a compare function no key ever matches.
    EXPECT_EQ(noCompare.LookUp("x"), nullptr);
}

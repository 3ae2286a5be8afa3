// zzzz.saf: the archive that marks a folder as the game data. Its first MiB is digested
// at start-up, so it carries enough bytes of its own to make that digest its signature.
// Beside it the "checks" files hold one text in every stored form the file layer reads
// (plain, gzip member, two gzip members, scrambled gzip member, loose scrambled file), so the readers can
// be checked against the data as shipped.
#include "core/random.h"
#include "tools/datagen/datagen.h"

void generate_main_archive(datagen_output *out)
{
    std::vector<saf_member> members;
    members.push_back({"about.txt", datagen_text_bytes("Varnak game data, made by vk_datagen.\n")});

    // A stable block of pseudo-random bytes: the archive's fingerprint.
    byte_buffer noise(65536);
    random_seed(19800);
    for (unsigned char &byte : noise)
        byte = (unsigned char)(random_next() >> 24);
    members.push_back({"signature.bin", noise});
    members.push_back({"empty", byte_buffer()});

    std::string text;
    for (int line = 1; line <= 400; line++)
        text += "line " + std::to_string(line) + " of the file layer's check text\n";
    byte_buffer check = datagen_text_bytes(text);
    members.push_back({"checks/plain.txt", check});
    members.push_back({"checks/deflated.txt.gz", gzip_pack(check, "deflated.txt")});
    members.push_back({"checks/both.txt.gz.scram", scram_pack(gzip_pack(check, ""))});
    // Two gzip members one after the other, as concatenating two gzip files makes.
    byte_buffer first(check.begin(), check.begin() + (long)(check.size() / 3));
    byte_buffer rest(check.begin() + (long)(check.size() / 3), check.end());
    byte_buffer joined = gzip_pack(first, "first.txt");
    byte_buffer second = gzip_pack(rest, "");
    joined.insert(joined.end(), second.begin(), second.end());
    members.push_back({"checks/joined.txt.gz", joined});
    datagen_write_file(out, "checks/scrambled.txt.scram", scram_pack(check));

    byte_buffer archive = saf_pack(members);
    datagen_write_file(out, "zzzz.saf", archive);
    out->digests.push_back({"expected_game_data_digest", datagen_digest_hex(archive, 1048576)});
}

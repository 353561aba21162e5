"""Passwords of the traditionally encrypted archives in the external fixture
collection, by file name (from the collection's SOURCES.md). Archives whose
password is unknown are not listed; their encrypted entries serve as
wrong-password cases."""

PASSWORDS = {
    "zipcrypto.zip": "test", "traditional-encryption.zip": "a", "encrypt.zip": "foo", "crypt.zip": "test",
    "zipWithStoredCompressionAndEncryption.zip": "password", "Zip.deflate.pkware.zip": "12345678",
    "SharpCompress.Encrypted.zip": "test", "test_read_format_zip_traditional_encryption_data.zip": "12345678",
    "traditional-encryption-and-compression.zip": "a", "encrypt-1234.zip": "1234", "broken.zip": "crypt",
    "crypcomp.zip": "test", "zipWithEncryption.zip": "password", "Zip.bzip2.pkware.zip": "test",
}

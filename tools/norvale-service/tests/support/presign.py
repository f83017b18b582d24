# Presigns S3 operations with botocore, an S3 signer written apart from the
# local service, and prints one URL a line. Arguments: endpoint, region,
# access key, secret, addressing style (path or virtual), bucket, then one
# or more "operation=key" or "operation=key=canned ACL".
import sys

from botocore.config import Config
from botocore.session import get_session

endpoint, region, key, secret, style, bucket = sys.argv[1:7]
client = get_session().create_client(
    's3', endpoint_url=endpoint, region_name=region, aws_access_key_id=key, aws_secret_access_key=secret,
    config=Config(signature_version='s3v4', s3={'addressing_style': style}))
for spec in sys.argv[7:]:
    parts = spec.split('=')
    params = {'Bucket': bucket, 'Key': parts[1]}
    if len(parts) > 2:
        params['ACL'] = parts[2]
    print(client.generate_presigned_url(parts[0], Params=params, ExpiresIn=300))
